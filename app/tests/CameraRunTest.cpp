// The program with its camera, as a new user would see it: the synthetic
// scene on a fresh installation, the motion filter missing, the calibration
// from the menu, and a video file made here with GStreamer.

#include "app/tests/ProgramRun.h"

#include "platform/camera/CameraSource.h"
#include "platform/camera/SyntheticScene.h"
#include "settings/Settings.h"
#include "tools/testsupport/VideoFile.h"

namespace {

constexpr char kKinemeterKey[] = "CLSID\\{5B5ABF32-B395-404C-834E-C638E9467741}";
constexpr char16_t kKinemeterKey16[] = u"CLSID\\{5B5ABF32-B395-404C-834E-C638E9467741}";
// "Меню", "Настройки", then "Калибровка", the last item, and open it.
constexpr char kMenuCalibration[] = "key right-soft\nkey down\nkey down\nkey right\nkey up\nkey enter\n";
// A first run: the tutorial, skipped, hands over to the calibration. No code can
// be read before it, since the tutorial's dialog pauses recognition.
constexpr char kFirstRunCalibration[] = "expect Пропустить 15000\nkey left-soft\n";

std::size_t Count(const std::string& str, const std::string& strPart) {
    std::size_t n = 0;
    for (std::size_t i = str.find(strPart); i != std::string::npos; i = str.find(strPart, i + 1)) ++n;
    return n;
}

class CameraRunTest : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        // GStreamer keeps its registry for the life of the process; under the
        // sanitizers that would count as leaks.
        SetEnv("LSAN_OPTIONS", "suppressions=" MOXEL_LSAN_SUPPRESSIONS ":print_suppressions=0");
    }
};

TEST_F(CameraRunTest, TheSyntheticCameraShowsEachSampleCodeAndTheNextAfterBack) {
    InstallLaterRun();
    SetEnv("MOXEL_CAMERA", "synthetic");
    struct CStep {
        const char* m_pszType;
        const char* m_pszText;  // what is on the screen only while this result is
    };
    const CStep steps[] = {
        {"Ссылка", "https://example.org/moxel"},
        {"SMS для отправки", "SMS для отправки"},
        {"Номер телефона", "+74951234567"},
        {"Визитная карточка", "Визитная карточка"},
        {"Текст", "Съешь"},
        {"Текст", "4601234 567893"},  // as EAN results show their digits
    };
    std::string strScript;
    for (const CStep& step : steps) {
        strScript += "expect \"" + std::string(step.m_pszText) + "\" 25000\ndump\n";
        if (&step == &steps[0]) strScript += "screenshot " + Artefact("synthetic-results-link-240x320") + "\n";
        strScript += "key left-soft\n";
        // The next card slides in: the picture moves, then comes to rest.
        if (&step == &steps[0]) strScript += "wait 600\ndump\nscreenshot " + Artefact("synthetic-preview-240x320") + "\n";
    }
    CRun run = Run(strScript + "quit\n", "--screen 240x320");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), std::size(steps) + 1);
    std::size_t nDump = 0;
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.m_pszText);
        EXPECT_NE(vDumps[nDump].find("id=1011 text=\"" + std::string(step.m_pszType) + "\""), std::string::npos)
            << vDumps[nDump];
        nDump += &step == &steps[0] ? 2 : 1;
    }
    // Back on the main window the preview fills its width, centred.
    EXPECT_TRUE(ShowsPreview(vDumps[1])) << vDumps[1];
    EXPECT_NE(vDumps[1].find("class=\"VideoRenderer\" id=0 text=\"\" visible=1 enabled=1 checked=0 rect=0,62,240,258"),
              std::string::npos)
        << vDumps[1];
    // One sound for each code read.
    EXPECT_EQ(Count(run.m_strOut, "[sound] Windows\\msgbox.wav\n"), std::size(steps)) << run.m_strOut;
}

TEST_F(CameraRunTest, WithoutTheMotionFilterTheCameraCannotStart) {
    InstallLaterRun();
    SetEnv("MOXEL_CAMERA", "synthetic");
    ASSERT_TRUE(DeleteRegistryKey(true, kKinemeterKey16)) << kKinemeterKey;
    CRun run = Run("expect \"Ошибка инициализации камеры\" 10000\nanswer ok\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
}

TEST_F(CameraRunTest, CalibrationFromTheMenuKeepsTheCameraRunning) {
    InstallLaterRun();
    // A picture without a code: nothing read can open a dialog over the menu.
    ShowCodes({""}, 60000);
    ASSERT_TRUE(StoreSetting(s_pszOrientation, 2));
    CRun run = Run(std::string("expect Меню 15000\n") + kMenuCalibration +
                       "expect ВЛЕВО\ndump\nkey left-soft\nexpect Меню\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), 1u);
    EXPECT_TRUE(ShowsPreview(vDumps[0])) << "the calibration released the camera:\n" << vDumps[0];
    EXPECT_EQ(StoredSetting(s_pszOrientation), 2);
}

TEST_F(CameraRunTest, CalibrationStoresOnlyOnOk) {
    Install();
    SetEnv("MOXEL_CAMERA", "synthetic");
    ASSERT_TRUE(StoreSetting(s_pszOrientation, 2));
    // Cancelled after the first phase: nothing is stored, and scanning goes on
    // (any results dialog offers "В избранное").
    CRun cancelled = Run(std::string(kFirstRunCalibration) +
                             "expect ВЛЕВО\ndump\nkey right-soft\nexpect ВНИЗ 20000\nkey left-soft\n"
                             "expect \"В избранное\" 25000\nquit\n",
                         "", "cancelled");
    ASSERT_EQ(cancelled.m_nExit, 0) << cancelled.m_strErr;
    std::vector<std::string> vDumps = Dumps(cancelled.m_strOut);
    ASSERT_EQ(vDumps.size(), 1u);
    EXPECT_TRUE(ShowsPreview(vDumps[0])) << "the calibration released the camera:\n" << vDumps[0];
    EXPECT_EQ(StoredSetting(s_pszOrientation), 2);

    // Both phases and OK: the scene slides as a phone moving left does, so the
    // left phase finds neither a swap nor a reversed x. The scene never moves up
    // or down, so its shake decides the down phase's sign: only the left phase's
    // flags are known. The graph comes back turned by them and reads the next
    // card (any results dialog offers "В избранное").
    ASSERT_TRUE(StoreSetting(s_pszFirstRun, 1));
    CRun done = Run(std::string(kFirstRunCalibration) +
                        "expect ВЛЕВО\nkey right-soft\nexpect ВНИЗ 20000\nkey right-soft\n"
                        "expect \"Калибровка завершена\" 20000\nkey left-soft\nexpect \"В избранное\" 25000\nquit\n",
                    "", "done");
    ASSERT_EQ(done.m_nExit, 0) << done.m_strErr;
    constexpr long long kSwapAndReverseX = 4 | 2;
    EXPECT_EQ(StoredSetting(s_pszOrientation) & kSwapAndReverseX, 0);
}

TEST_F(CameraRunTest, AVideoFileMadeWithGStreamerIsReadThroughTheGraph) {
    InstallLaterRun();
    const int W = 320, H = 240;
    CPicture picture;
    picture.Resize(W, H);
    std::vector<std::vector<std::uint8_t>> vFrames;
    // The phone number's card at rest, a second of it.
    for (int i = 0; i < 15; ++i) {
        CSyntheticScene::Render(CSyntheticScene::kLeadInMs + 2 * CSyntheticScene::kCardMs + CSyntheticScene::kApproachMs +
                                    CSyntheticScene::kShakeMs + 100 * i,
                                1 + i, picture);
        vFrames.push_back(picture.m_vRgb);
    }
    fs::path pathVideo = m_pathDir / "phone.avi";
    std::string strError;
    ASSERT_TRUE(WriteMjpegAvi(pathVideo.string(), vFrames, W, H, 15, strError)) << strError;
    SetEnv("MOXEL_CAMERA", "file:" + pathVideo.string());
    CRun run = Run("expect \"Номер телефона\" 25000\nexpect +74951234567\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
}

}  // namespace
