// The camera sources: what MOXEL_CAMERA may say, the synthetic scene's codes
// read through the same conversions the graph makes, the scene's motion as
// the motion estimator sees it, image folders, and a video file made here
// with GStreamer.

#include "kinemeter/MotionEstimator.h"
#include "platform/camera/CameraChoice.h"
#include "platform/camera/FrameFolder.h"
#include "platform/camera/GstSource.h"
#include "platform/camera/PixelFormats.h"
#include "platform/camera/SyntheticScene.h"
#include "platform/dshow/GrayscaleImage.h"
#include "platform/image/ImageFile.h"
#include "recognition/FrameScanner.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"
#include "tools/testsupport/VideoFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// The texts of the scene's codes, in the order it shows them.
const char* const s_SceneTexts[] = {
    "https://example.org/moxel",
    "smsto:+79161234567:Привет от Мокселя!",
    "tel:+74951234567",
    "bizcard:n:Иван;x:Петров;m:+79161234567;;",
    "Съешь ещё этих мягких булок",
    "4601234567893",
};

// A camera frame as the graph turns it into the worker's grey frame: the
// converter's RGB565 (for formats that need it), then the grayscale filter
// fitting the phone's 240 x 294 client area.
std::vector<std::uint8_t> GreyFrame(const std::vector<std::uint8_t>& frame, const CCaptureFormat& format, int* pnW, int* pnH) {
    // The row size comes from FrameRowBytes here and again as the stride given to MakeGrayFrame,
    // so both steps agree on where each row starts.
    std::vector<std::uint8_t> rgb565(FrameRowBytes(EPixelFormat::Rgb565, format.m_nWidth) * format.m_nHeight);
    ConvertFrameToRgb565(format.m_ePixels, frame.data(), format.m_nWidth, format.m_nHeight,
                         format.m_ePixels == EPixelFormat::Yuy2, rgb565.data());
    CGrayGeometry geometry;
    PlanGrayFrame(format.m_nWidth, format.m_nHeight, 0, 240, 294, &geometry);
    // PlanGrayFrame has to run first: it decides the output size, which need not be the 240 x 294
    // asked for. The buffer is sized from its answer, and the callers get the same numbers through
    // pnW and pnH.
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(geometry.m_nOutWidth) * geometry.m_nOutHeight);
    std::vector<std::uint32_t> work;
    MakeGrayFrame(geometry, rgb565.data(), static_cast<long>(FrameRowBytes(EPixelFormat::Rgb565, format.m_nWidth)), work,
                  grey.data(), nullptr, 0);
    *pnW = geometry.m_nOutWidth;
    *pnH = geometry.m_nOutHeight;
    return grey;
}

// Drops the spaces from a scanned text, so that "4 601234 567893" compares equal to the table's
// "4601234567893".
std::string Digits(const std::string& str) {
    std::string strDigits;
    for (char ch : str)
        if (ch != ' ') strDigits += ch;
    return strDigits;
}

// Greys one frame and scans it once with a new scanner, so no result depends on an earlier frame.
// "(nothing)" matches no text of the scene and can therefore stand for a failed scan. QR texts are
// returned untouched because their spaces belong to them, as in the fifth scene text; other
// formats are compared without spaces.
std::string ReadCode(const std::vector<std::uint8_t>& frame, const CCaptureFormat& format) {
    int nW = 0, nH = 0;
    std::vector<std::uint8_t> grey = GreyFrame(frame, format, &nW, &nH);
    CFrameScanner scanner;
    CScanResult result;
    if (!scanner.Scan(grey.data(), nW, nH, result)) return "(nothing)";
    return result.m_eFormat == EScanFormat::QR ? result.m_strText : Digits(result.m_strText);
}

TEST(CameraChoiceTest, NamesTheCamerasItKnowsAndRefusesTheRest) {
    struct Case {
        const char* m_pszText;
        bool m_bValid;
        ECameraKind m_eKind;
        const char* m_pszTarget;
        std::size_t m_nFormats;
    };
    // An accepted row without a format list expects zero formats, and the row with three entries
    // between commas expects three. The refused rows cover an unknown word, an empty target, an
    // empty list, an unknown pixel suffix, a width of 321 for YUY2 (which stores pixels in pairs),
    // a tiny size and a trailing comma.
    const Case cases[] = {
        {"none", true, ECameraKind::None, "", 0},
        {"synthetic", true, ECameraKind::Synthetic, "", 0},
        {"synthetic:640x480,320x240-yuy2-vih,176x144-rgb24", true, ECameraKind::Synthetic, "", 3},
        {"frames:/tmp/codes", true, ECameraKind::Frames, "/tmp/codes", 0},
        {"file:/tmp/a b.avi", true, ECameraKind::VideoFile, "/tmp/a b.avi", 0},
        {"v4l2:/dev/video0", true, ECameraKind::Webcam, "/dev/video0", 0},
        {"webcam", false, ECameraKind::None, "", 0},
        {"frames:", false, ECameraKind::None, "", 0},
        {"synthetic:", false, ECameraKind::None, "", 0},
        {"synthetic:320x240-bgr", false, ECameraKind::None, "", 0},
        {"synthetic:321x240-yuy2", false, ECameraKind::None, "", 0},
        {"synthetic:1x1", false, ECameraKind::None, "", 0},
        {"synthetic:320x240,", false, ECameraKind::None, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszText);
        CCameraChoice choice;
        std::string strError;
        // A wrong verdict ends the whole test, because the checks below are meaningful only when
        // the parser's answer is the expected one.
        ASSERT_EQ(ParseCameraChoice(c.m_pszText, &choice, strError), c.m_bValid) << strError;
        if (!c.m_bValid) {
            // A refusal must come with a reason; what it leaves in the choice is not checked.
            EXPECT_FALSE(strError.empty());
            continue;
        }
        EXPECT_EQ(choice.m_eKind, c.m_eKind);
        EXPECT_EQ(choice.m_strTarget, c.m_pszTarget);
        EXPECT_EQ(choice.m_vFormats.size(), c.m_nFormats);
    }
    // The table only counts formats, so one entry is looked at in detail here: "yuy2" sets the
    // pixel format and "vih" clears m_bFullVideoInfo. The parse is asserted because the lines
    // after it index the first format.
    CCameraChoice choice;
    std::string strError;
    ASSERT_TRUE(ParseCameraChoice("synthetic:320x240-yuy2-vih", &choice, strError));
    EXPECT_EQ(choice.m_vFormats[0].m_ePixels, EPixelFormat::Yuy2);
    EXPECT_FALSE(choice.m_vFormats[0].m_bFullVideoInfo);
}

// The scene time at which card nCard has been at rest for fRestMs.
double AtRest(int nCard, double fRestMs) {
    // Each card owns a slot of kCardMs, counted from zero after the lead-in. Within the slot come
    // the approach and the shake, and then the rest: AtRest(2, 100) is the lead-in, two whole
    // slots, one approach, one shake and 100 ms.
    return CSyntheticScene::kLeadInMs + nCard * CSyntheticScene::kCardMs + CSyntheticScene::kApproachMs +
           CSyntheticScene::kShakeMs + fRestMs;
}

// The scene time a card's approach begins.
double Approaching(int nCard) { return CSyntheticScene::kLeadInMs + nCard * CSyntheticScene::kCardMs; }

// Each picture is drawn as RGB, packed as the camera would deliver it and then read back by
// ReadCode. The loop's bound and the order of s_SceneTexts both follow the scene's cards, so a
// card added to or moved in the scene needs both changed.
TEST(SyntheticSceneTest, EveryCardAtRestIsReadThroughTheGraphsConversions) {
    CSyntheticScene scene({});
    // The scene's first format that a phone's screen can take.
    const CCaptureFormat format = scene.Formats()[1];
    // The test depends on the second format being YUY2. A changed order stops it here instead of
    // letting it quietly exercise another conversion.
    ASSERT_EQ(format.m_ePixels, EPixelFormat::Yuy2);
    CPicture picture;
    picture.Resize(format.m_nWidth, format.m_nHeight);
    std::vector<std::uint8_t> frame(CaptureFrameBytes(format));
    // First the bare table, while the program shows its splash screen.
    CSyntheticScene::Render(CSyntheticScene::kLeadInMs / 2, 7, picture);
    WritePictureFrame(picture, format.m_ePixels, frame.data());
    EXPECT_EQ(ReadCode(frame, format), "(nothing)");
    for (int nCard = 0; nCard < 6; ++nCard) {
        SCOPED_TRACE(nCard);
        // At 200 ms past the shake the card lies still, so a failure points at the drawing, the
        // conversions or the scanner and not at movement.
        CSyntheticScene::Render(AtRest(nCard, 200), 7, picture);
        WritePictureFrame(picture, format.m_ePixels, frame.data());
        EXPECT_EQ(ReadCode(frame, format), s_SceneTexts[nCard]);
    }
}

// Runs card 1 through the motion estimator on computed scene times rather than on the clock, so
// the speed of the machine has no influence. The estimator must report movement to positive X at
// least once during the approach, and stillness soon after the card comes to rest.
TEST(SyntheticSceneTest, ThePictureMovesWhileApproachingAndComesToRest) {
    const int W = 352, H = 288;
    CPicture picture;
    picture.Resize(W, H);
    std::vector<std::uint8_t> frame(FrameRowBytes(EPixelFormat::Rgb565, W) * H);
    CMotionEstimator motion;
    ASSERT_TRUE(motion.SetFrameSize(W, H));
    const double fFrameMs = 1000.0 / CSyntheticScene::kFramesPerSecond;
    // From the middle of the approach to well into the rest, frame by frame.
    int nStillFrames = 0, nFirstStill = -1;
    bool bMovedWhileApproaching = false;
    std::uint32_t nSeed = 1;
    // Starts halfway through the approach and ends one second into the rest, so about
    // kFramesPerSecond of the frames show the card at rest.
    for (double t = Approaching(1) + CSyntheticScene::kApproachMs / 2; t < AtRest(1, 1000); t += fFrameMs) {
        // Every frame gets a new seed, the first being 2, so consecutive frames are not drawn from
        // the same one.
        CSyntheticScene::Render(t, ++nSeed, picture);
        WritePictureFrame(picture, EPixelFormat::Rgb565, frame.data());
        // The order matters: the grid is computed from the new frame, the estimate is made from
        // it, and only then is the motion fetched.
        motion.ComputeGrid(frame.data());
        bool bStill = motion.EstimateMotion();
        std::int32_t nX = 0, nY = 0;
        motion.GetMotion(&nX, &nY);
        if (t < Approaching(1) + CSyntheticScene::kApproachMs && nX > 0) bMovedWhileApproaching = true;
        if (t >= AtRest(1, 0) && bStill) {
            ++nStillFrames;
            // Counts whole frame times since the rest began: a first still frame 2.5 frame times
            // into the rest is stored as 2. The initial -1 marks that none has been seen, and
            // keeps later still frames from overwriting the first.
            if (nFirstStill < 0) nFirstStill = static_cast<int>((t - AtRest(1, 0)) / fFrameMs);
        }
    }
    EXPECT_TRUE(bMovedWhileApproaching);
    // Checked apart from the upper bound below, which the -1 of a card that never came to rest
    // would also satisfy.
    EXPECT_GE(nFirstStill, 0) << "never at rest";
    EXPECT_LE(nFirstStill, 5);
    EXPECT_GE(nStillFrames, 10);
}

// Uses the scene's running clock, unlike the tests above. Start is expected to shift that clock:
// asked just before it, CardAt names the resting card, and just after it the next one, already at
// least halfway through its approach.
TEST(SyntheticSceneTest, AStartedCameraMovesOnFromACardAlreadyAtRest) {
    CSyntheticScene scene({});
    std::string strError;
    // Wait (bounded) for a card to be at rest, as it is when a dialog opens over
    // it (after the bare table of the first seconds).
    ASSERT_TRUE(PollUntil([] {
        double t = CSyntheticScene::SceneMs();
        int nCard = CSyntheticScene::CardAt(t);
        // CardAt is negative while the table is bare, and that has to be ruled out before the
        // slot's start is computed. The extra 100 ms keep the moment clear of the end of the
        // shake.
        return nCard >= 0 && t - Approaching(nCard) > CSyntheticScene::kApproachMs + CSyntheticScene::kShakeMs + 100;
    }));
    // Taken before Start, since the expectation below compares the card after the start with this
    // one.
    int nCard = CSyntheticScene::CardAt(CSyntheticScene::SceneMs());
    ASSERT_TRUE(scene.Start(1, strError)) << strError;
    double t = CSyntheticScene::SceneMs();
    EXPECT_EQ(CSyntheticScene::CardAt(t), nCard + 1);
    // Halfway there: neither card can be read (a new motion filter takes its
    // first frames as still).
    EXPECT_GE(t - Approaching(CSyntheticScene::CardAt(t)), CSyntheticScene::kApproachMs / 2);
    EXPECT_LT(t - Approaching(CSyntheticScene::CardAt(t)), CSyntheticScene::kInViewMs);
    CPicture picture;
    picture.Resize(scene.Formats()[1].m_nWidth, scene.Formats()[1].m_nHeight);
    std::vector<std::uint8_t> halfway(CaptureFrameBytes(scene.Formats()[1]));
    // Draws the moment t that was checked above instead of asking the clock again, so the picture
    // matches the range just tested even if time has passed.
    CSyntheticScene::Render(t, 3, picture);
    WritePictureFrame(picture, EPixelFormat::Yuy2, halfway.data());
    EXPECT_EQ(ReadCode(halfway, scene.Formats()[1]), "(nothing)");
    std::vector<std::uint8_t> frame(CaptureFrameBytes(scene.Formats()[1]));
    EXPECT_EQ(scene.ReadFrame(frame.data(), frame.size(), 1000), EFrameResult::Frame);
    // A buffer one byte too small must be answered with Ended rather than with a part of a frame.
    EXPECT_EQ(scene.ReadFrame(frame.data(), frame.size() - 1, 1000), EFrameResult::Ended);
}

// Gives each test its own folder "codes" under a temporary root, and a MOXEL_FRAME_TIME of 150
// while it runs.
class FolderTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = m_root.MakeFolder("codes");
        setenv("MOXEL_FRAME_TIME", "150", 1);
    }
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    void TearDown() override { unsetenv("MOXEL_FRAME_TIME"); }

    // Writes a one-channel PNG of a single shade. A failed assertion here leaves only this helper;
    // the calling test is marked as failed but carries on.
    void WriteGrey(const std::string& strName, int nWidth, int nHeight, std::uint8_t nGrey) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(nWidth) * nHeight, nGrey);
        std::string strError;
        ASSERT_TRUE(SavePng((m_folder / strName).string(), v.data(), nWidth, nHeight, 1, strError)) << strError;
    }

    CTempDeviceRoot m_root;
    fs::path m_folder;
};

TEST_F(FolderTest, ShowsReadableImagesInTurnInTheFirstImagesFormats) {
    WriteGrey("a.png", 400, 300, 30);
    std::ofstream(m_folder / "b.png") << "not a picture";
    WriteGrey("c.png", 100, 100, 220);
    // Open names the file it cannot read on stderr, so the capture has to surround that call. The
    // unreadable b.png must be reported without making the folder fail.
    testing::internal::CaptureStderr();
    std::string strError;
    std::unique_ptr<CFrameFolder> pFolder = CFrameFolder::Open(m_folder.string(), strError);
    std::string strErrors = testing::internal::GetCapturedStderr();
    ASSERT_NE(pFolder, nullptr) << strError;
    EXPECT_NE(strErrors.find("b.png"), std::string::npos) << strErrors;
    const std::vector<CCaptureFormat>& vFormats = pFolder->Formats();
    // The first image sets the leading format, 400 wide; sizes of 320 x 240 and 176 wide follow.
    // The count is asserted because the entries are indexed below.
    ASSERT_EQ(vFormats.size(), 4u);
    EXPECT_EQ(vFormats[0].m_nWidth, 400);
    EXPECT_EQ(vFormats[1].m_ePixels, EPixelFormat::Rgb24);
    EXPECT_EQ(vFormats[2].m_nWidth, 320);
    EXPECT_EQ(vFormats[2].m_nHeight, 240);
    EXPECT_EQ(vFormats[3].m_nWidth, 176);
    ASSERT_TRUE(pFolder->Start(0, strError));
    std::vector<std::uint8_t> frame(CaptureFrameBytes(vFormats[0]));
    // The pictures' time runs once the scanner has taken a frame.
    NoteFrameTaken();
    std::set<int> seen;
    // Both readable pictures come in turn: dark (the first), then light (fitted, on white), which stays.
    ASSERT_TRUE(PollUntil([&] {
        // Any answer other than a frame is simply polled again.
        if (pFolder->ReadFrame(frame.data(), frame.size(), 100) != EFrameResult::Frame) return false;
        // Reads the centre pixel, column 200 of row 150, as a little-endian 16-bit value at byte 2
        // * (150 * 400 + 200) = 120400. At the centre the small second picture is hit too, and not
        // just the white around it.
        unsigned p = frame[2 * (150 * 400 + 200)] | (frame[2 * (150 * 400 + 200) + 1] << 8);
        // The threshold separates the two shades clearly: in RGB565 a grey of 30 is about 0x18E3
        // and a grey of 220 about 0xDEFB. The set ignores repeats, so it reaches two entries only
        // when both pictures have been shown.
        seen.insert(p > 0x8000 ? 1 : 0);
        return seen.size() == 2;
    }));
}

// A folder that holds only a text file and a folder that does not exist both give null, each with
// its own reason. The second reason is searched for "missing", the name of the absent folder.
TEST_F(FolderTest, AFolderWithoutImagesCannotBeOpened) {
    std::ofstream(m_folder / "notes.txt") << "nothing to see";
    std::string strError;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CFrameFolder::Open(m_folder.string(), strError), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(strError.find("no image"), std::string::npos) << strError;
    EXPECT_EQ(CFrameFolder::Open((m_folder / "missing").string(), strError), nullptr);
    EXPECT_NE(strError.find("missing"), std::string::npos) << strError;
}

// Makes an AVI of 15 frames of card 2 at rest, then plays it in two formats. The code must survive
// the lossy JPEG compression as well as the conversions, and the text expected is the third of the
// scene.
TEST(GstSourceTest, AVideoFileMadeWithGStreamerIsPlayedAndItsCodeRead) {
    CTempDeviceRoot root;
    const int W = 320, H = 240;
    CPicture picture;
    picture.Resize(W, H);
    std::vector<std::vector<std::uint8_t>> vFrames;
    // Steps of 100 ms cover the rest from 0 to 1400 ms, with the seeds 1 to 15.
    for (int i = 0; i < 15; ++i) {
        CSyntheticScene::Render(AtRest(2, 100 * i), 1 + i, picture);
        vFrames.push_back(picture.m_vRgb);
    }
    std::string strPath = (root.Path() / "phone.avi").string();
    std::string strError;
    ASSERT_TRUE(WriteMjpegAvi(strPath, vFrames, W, H, 15, strError)) << strError;

    std::unique_ptr<CGstSource> pSource = CGstSource::Open(false, strPath, strError);
    ASSERT_NE(pSource, nullptr) << strError;
    const std::vector<CCaptureFormat>& vFormats = pSource->Formats();
    ASSERT_GE(vFormats.size(), 3u);
    EXPECT_EQ(vFormats[0].m_nWidth, W);
    EXPECT_EQ(vFormats[0].m_nHeight, H);
    EXPECT_EQ(vFormats[1].m_ePixels, EPixelFormat::Yuy2);
    CControlRange range;
    // A file has no lens to focus, so no range may be offered.
    EXPECT_FALSE(pSource->GetControlRange(ECameraControl::Focus, &range));
    // The same source is started twice, first in the file's own size and then in YUY2, which also
    // checks that it can start again after Stop.
    for (std::size_t nFormat : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(nFormat);
        ASSERT_TRUE(pSource->Start(nFormat, strError)) << strError;
        std::vector<std::uint8_t> frame(CaptureFrameBytes(vFormats[nFormat]));
        // More frames than the file holds: it starts again from the beginning.
        int nFrames = 0;
        std::string strText;
        ASSERT_TRUE(PollUntil([&] {
            EFrameResult eResult = pSource->ReadFrame(frame.data(), frame.size(), 200);
            // EXPECT is used because the fatal ASSERT macros cannot return from a lambda that
            // yields a bool.
            EXPECT_NE(eResult, EFrameResult::Ended);
            if (eResult != EFrameResult::Frame) return false;
            // Only the first frame is decoded; the later ones are just counted.
            if (++nFrames == 1) strText = ReadCode(frame, vFormats[nFormat]);
            // Asks for 21 frames where the file has 15, so playback has to pass the end of the
            // file.
            return nFrames > 20;
        }, 30000));
        EXPECT_EQ(strText, s_SceneTexts[2]);
        pSource->Stop();
    }
}

TEST(GstSourceTest, FilesAndDevicesThatCannotPlayAreRefusedWithAReason) {
    CTempDeviceRoot root;
    std::ofstream(root.Path() / "broken.avi") << "RIFF but not really";
    struct Case {
        bool m_bWebcam;
        std::string m_strTarget;
    };
    // Covers a file that is absent, a file that starts like an AVI but has no valid content, and a
    // device that does not exist. The error string is new for each case, so one reason cannot pass
    // for the next.
    for (const Case& c : {Case{false, (root.Path() / "missing.avi").string()}, Case{false, (root.Path() / "broken.avi").string()},
                          Case{true, "/dev/video-missing"}}) {
        SCOPED_TRACE(c.m_strTarget);
        std::string strError;
        EXPECT_EQ(CGstSource::Open(c.m_bWebcam, c.m_strTarget, strError), nullptr);
        EXPECT_FALSE(strError.empty());
    }
}

}  // namespace
