// The camera's capture graph, built on the real filters: the synthetic camera
// or an image folder, the motion filter from libkinemeter.so registered on a
// device root of the test's own, and a window standing in for the main window.
// Records reach a log that queues them as on a first run.

#include "camera/Camera.h"
#include "camera/CaptureFormat.h"
#include "net/Log.h"
#include "platform/com/ComPtr.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/PowerRequirement.h"
#include "platform/image/ImageFile.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "settings/Settings.h"
#include "tools/testsupport/EnvSetting.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

// The log's file goes into a device root of its own, made before the log.
namespace {
// Objects of one source file are constructed in the order they are defined and destroyed in
// reverse, so this root also outlives the log. Moving it below g_Log would break both ends.
CTempDeviceRoot s_LogRoot;
}  // namespace
// A first run's log with a connection of the test's: records queue up.
CLog g_Log(true, reinterpret_cast<HANDLE>(std::uintptr_t{1}));

namespace {

using CRecord = std::pair<std::string, std::string>;

// Turns each "%" and the two hex digits after it into one byte, so "a%2Fb" gives "a/b". A "%" with
// fewer than two characters after it is copied as it stands; std::stoi throws if it finds no hex
// digit there.
std::string Unescape(const std::string& str) {
    std::string strOut;
    for (std::size_t i = 0; i < str.size(); ++i) {
        if (str[i] == '%' && i + 2 < str.size()) {
            strOut += static_cast<char>(std::stoi(str.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step passes the last character of the escape.
            i += 2;
        } else {
            strOut += str[i];
        }
    }
    return strOut;
}

// The records queued since the last call: "/log/add/<id>/<tag>/?data=<message>".
std::vector<CRecord> TakeRecords() {
    std::vector<CRecord> v;
    // Runs until the queue gives null, so the records are gone from the log afterwards. A test
    // that checks several of them must keep the returned vector.
    while (std::unique_ptr<char16_t[]> pPath = g_Log.TakePending()) {
        std::u16string strWide(pPath.get());
        // Narrows unit by unit, which keeps the text intact only for ASCII; other characters have
        // to arrive as escapes.
        std::string strPath(strWide.begin(), strWide.end());
        // The search starts at the id, so it finds the slash behind it. For
        // "/log/add/7/CanZoom/?data=true" the slash is at 10, the tag starts at 11, "/?data=" is
        // found at 18 and the message starts at 18 + 7 = 25.
        std::size_t nTag = strPath.find('/', std::string("/log/add/").size()) + 1;
        std::size_t nData = strPath.find("/?data=", nTag);
        // Cut first, unescape second: an escaped slash inside a tag or message then cannot shift
        // the cuts.
        v.emplace_back(Unescape(strPath.substr(nTag, nData - nTag)), Unescape(strPath.substr(nData + 7)));
    }
    return v;
}

// Matches tag and message exactly but ignores order and repeats; tests that care about those
// compare or count the vector itself.
bool Has(const std::vector<CRecord>& v, const std::string& strTag, const std::string& strMessage) {
    return std::find(v.begin(), v.end(), CRecord{strTag, strMessage}) != v.end();
}

LRESULT OwnerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hWnd, uMsg, wParam, lParam); }

// Gives each test a device root, the loaded filter library and an owner window class. A camera
// declared in a test body is destroyed before TearDown runs, and so before its owner window goes
// and the library with the filter's code is unloaded. Keep cameras out of the fixture's members,
// or that order is lost.
class CameraTest : public testing::Test {
protected:
    void SetUp() override {
        HKEY hKey = nullptr;
        // Only the key has to exist for the settings the tests read and write, so its handle is
        // closed at once.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr), ERROR_SUCCESS);
        RegCloseKey(hKey);
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test.
        // RTLD_LOCAL keeps the library's symbols out of the global lookup, so its entry point is
        // reached through this handle.
        m_hLibrary = dlopen(MOXEL_KINEMETER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_hLibrary, nullptr) << dlerror();
        WNDCLASSW wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"CameraTestOwner";
        RegisterClassW(&wc);
        // All tests share g_Log, so whatever an earlier one left in the queue is dropped here.
        TakeRecords();
    }
    void TearDown() override {
        // The window goes first, because a window class cannot be unregistered while a window of
        // it exists.
        if (m_hOwner != nullptr) DestroyWindow(m_hOwner);
        UnregisterClassW(u"CameraTestOwner", nullptr);
        dlclose(m_hLibrary);
        ResetDeviceInfo();
    }

    // Left to each test instead of SetUp, because one test needs the build to run before the
    // filter is registered. False if the export is missing or the registration fails.
    bool RegisterKinemeter() {
        auto pfnRegister = reinterpret_cast<PFNDLLREGISTERSERVER>(dlsym(m_hLibrary, "DllRegisterServer"));
        return pfnRegister != nullptr && pfnRegister() == S_OK;
    }
    // The main window's stand-in, with a client area of that size.
    HWND MakeOwner(int nWidth, int nHeight) {
        // At most one owner exists at a time, which is the one TearDown destroys. A camera using
        // the old window must be gone before this is called again.
        if (m_hOwner != nullptr) DestroyWindow(m_hOwner);
        m_hOwner = CreateWindowExW(0, u"CameraTestOwner", u"", WS_VISIBLE, 0, 0, nWidth, nHeight, nullptr, nullptr, nullptr, nullptr);
        return m_hOwner;
    }
    // The camera of that setting with the owner's client area, started.
    bool StartCamera(CCamera& cam, const std::string& strCamera, int nWidth, int nHeight) {
        // Held by the fixture, not by this function, so the setting is still in force for builds
        // that happen after the return.
        m_pCameraSetting = std::make_unique<CEnvSetting>("MOXEL_CAMERA", strCamera);
        if (MakeOwner(nWidth, nHeight) == nullptr) return false;
        // The owner comes before Start because its client area decides which format is chosen.
        cam.SetPreviewOwner(m_hOwner);
        return cam.Start();
    }
    // The format the capture pin was set to.
    static std::pair<LONG, LONG> ChosenFormat(CCamera& camera) {
        // Asks the capture pin itself for its current format, independent of what the camera
        // reports as frame size. Gives 0 x 0 if the pin has no stream configuration or returns no
        // format.
        TComPtr<IAMStreamConfig> pConfig;
        camera.m_pCaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.m_pCaptureFilter,
                                                IID_IAMStreamConfig, pConfig.Out());
        AM_MEDIA_TYPE* pmt = nullptr;
        if (!pConfig || FAILED(pConfig->GetFormat(&pmt))) return {0, 0};
        const BITMAPINFOHEADER& bmi = reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
        // The size is copied out before DeleteMediaType frees the format block that bmi refers to.
        std::pair<LONG, LONG> size{bmi.biWidth, bmi.biHeight};
        DeleteMediaType(pmt);
        return size;
    }
    // The result of Get is not looked at: -1 comes back if the call leaves the value alone. The
    // camera must have a built graph with a camera control, as the pointer is used unchecked.
    static LONG ControlValue(CCamera& camera, LONG nProperty) {
        LONG nValue = -1, nFlags = 0;
        camera.m_pCameraControl->Get(nProperty, &nValue, &nFlags);
        return nValue;
    }
    std::string WriteFolder(std::uint8_t nGrey) {
        std::filesystem::path folder = m_root.MakeFolder("frames");
        std::vector<std::uint8_t> v(200 * 150, nGrey);
        // Ten black pixels, at x = 0, 20, ... 180 of row 75, break the even grey. Every other
        // pixel keeps nGrey, including the first, which the worker test reads back.
        for (int x = 0; x < 200; x += 20) v[75 * 200 + x] = 0;
        std::string strError;
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(SavePng((folder / "0.png").string(), v.data(), 200, 150, 1, strError)) << strError;
        return "frames:" + folder.string();
    }

    // Declared first, so it is destroyed after the fixture's other members.
    CTempDeviceRoot m_root;
    void* m_hLibrary = nullptr;
    HWND m_hOwner = nullptr;
    std::unique_ptr<CEnvSetting> m_pCameraSetting;
};

TEST_F(CameraTest, StartBuildsTheGraphShowsThePreviewAndRecordsWhatItFound) {
    ASSERT_TRUE(RegisterKinemeter());
    CEnvSetting camera("MOXEL_CAMERA", "synthetic");
    ASSERT_NE(MakeOwner(240, 294), nullptr);
    {
        CCamera cam;
        cam.SetPreviewOwner(m_hOwner);
        ASSERT_TRUE(cam.Start());
        // A second Start while the graph stands is refused, and the exact list below shows that it
        // adds no records.
        EXPECT_FALSE(cam.Start());
        std::vector<CRecord> records = TakeRecords();
        const CRecord expected[] = {
            {"DisplayOrientation", "DMDO_0"},
            {"CaptureFormat", "MEDIASUBTYPE_RGB24, 640x480"},
            {"CaptureFormat", "MEDIASUBTYPE_YUY2, 352x288"},
            {"CaptureFormat", "MEDIASUBTYPE_RGB565, 320x240"},
            {"CaptureFormat", "MEDIASUBTYPE_RGB565, 176x144"},
            {"DShowFilter", "(0) Video Capture Filter Source"},
            {"DShowFilter", "(1) Grayscale Filter"},
            {"DShowFilter", "(2) RGB565 Converter"},
            {"DShowFilter", "(3) Video Renderer"},
            {"DShowFilter", "(4) Kinemeter"},
            {"SrcPrerotate", "false"},
            {"CanFocus", "true"},
            {"CanZoom", "true"},
        };
        // Compares the whole list, so a missing, extra or reordered record fails the test.
        EXPECT_EQ(records, std::vector<CRecord>(std::begin(expected), std::end(expected)));
        EXPECT_EQ(ChosenFormat(cam), (std::pair<LONG, LONG>{352, 288}));
        int nWidth = 0, nHeight = 0;
        cam.GetFrameSize(&nWidth, &nHeight);
        // The 352x288 format is brought to the client width of 240: 288 * 240 / 352 is about
        // 196.4, and 196 rows are expected.
        EXPECT_EQ(nWidth, 240);
        EXPECT_EQ(nHeight, 196);

        HWND hPreview = GetWindow(m_hOwner, GW_CHILD);
        ASSERT_NE(hPreview, nullptr);
        EXPECT_TRUE(IsWindowVisible(hPreview));
        RECT rc{};
        GetWindowRect(hPreview, &rc);
        // GetWindowRect answers in screen coordinates and PlacePreview in client ones; they can be
        // compared because the owner is created at 0, 0. Centred, the top edge is (294 - 196) / 2
        // = 49.
        RECT rcExpected = PlacePreview(240, 294, 240, 196);
        EXPECT_EQ(rc.left, rcExpected.left);
        EXPECT_EQ(rc.top, rcExpected.top);
        EXPECT_EQ(rc.right - rc.left, 240);
        EXPECT_EQ(rc.bottom - rc.top, 196);
        std::vector<CPowerRequirement> vHeld = HeldPowerRequirements();
        // Fatal on a mismatch, since the next lines index the first element.
        ASSERT_EQ(vHeld.size(), 1u);
        EXPECT_EQ(vHeld[0].m_strDevice, u"CAM1:");
        EXPECT_EQ(vHeld[0].m_eState, D0);

        cam.Release();
        EXPECT_EQ(cam.m_pGraph, nullptr);
        EXPECT_EQ(GetWindow(m_hOwner, GW_CHILD), nullptr);
        EXPECT_TRUE(HeldPowerRequirements().empty());
        // The frame size stays for the worker's next look.
        cam.GetFrameSize(&nWidth, &nHeight);
        EXPECT_EQ(nWidth, 240);
        // A later build makes no first-run records.
        cam.Restart();
        EXPECT_NE(cam.m_pGraph, nullptr);
        for (const CRecord& record : TakeRecords()) EXPECT_NE(record.first, "CaptureFormat");
    }
}

TEST_F(CameraTest, TheLargestFormatThatFitsIsChosenAndBareHeadersNever) {
    ASSERT_TRUE(RegisterKinemeter());
    struct Case {
        const char* m_pszFormats;
        int m_nClientW, m_nClientH;
        LONG m_nWidth, m_nHeight;  // 0 x 0: nothing can be chosen
    };
    // A chosen format may be larger than the client area: at 176x220 the 240x180 one beats
    // 160x120, while 320x240 is passed over. Formats marked "-vih" lose even to a smaller one, and
    // a list of nothing else makes the build fail.
    const Case cases[] = {
        {"synthetic:640x480,320x240,176x144", 176, 220, 176, 144},
        {"synthetic:240x180,160x120", 176, 220, 240, 180},
        {"synthetic:176x144,176x200,320x240", 176, 220, 176, 144},
        {"synthetic:160x120,320x240-vih,176x144", 240, 400, 176, 144},
        {"synthetic:320x240-vih,176x144-vih", 240, 400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszFormats);
        CEnvSetting camera("MOXEL_CAMERA", c.m_pszFormats);
        ASSERT_NE(MakeOwner(c.m_nClientW, c.m_nClientH), nullptr);
        // Declared after the setting, so each round destroys the camera before the setting, and
        // before the next MakeOwner takes its window away.
        CCamera cam;
        cam.SetPreviewOwner(m_hOwner);
        bool bStarted = cam.Start();
        // Emptied in every round, so the errors of one case cannot satisfy the checks of the next.
        std::vector<CRecord> records = TakeRecords();
        if (c.m_nWidth == 0) {
            EXPECT_FALSE(bStarted);
            EXPECT_TRUE(Has(records, "ERROR", "Couldn't choose appropriate format"));
            EXPECT_TRUE(Has(records, "ERROR", "Couldn't create graph"));
            continue;
        }
        ASSERT_TRUE(bStarted);
        EXPECT_EQ(ChosenFormat(cam), (std::pair<LONG, LONG>{c.m_nWidth, c.m_nHeight}));
    }
}

TEST_F(CameraTest, WithoutTheMotionFilterOrACameraTheBuildFailsAsTheLogSays) {
    CEnvSetting camera("MOXEL_CAMERA", "synthetic");
    MakeOwner(240, 294);
    {
        CCamera cam;
        cam.SetPreviewOwner(m_hOwner);
        // The failure is expected, so what it writes to stderr is captured and dropped to keep the
        // test output readable.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cam.Start());
        testing::internal::GetCapturedStderr();
        std::vector<CRecord> records = TakeRecords();
        EXPECT_TRUE(Has(records, "ERROR", "Couldn't instantiate CLSID_Kinemeter"));
        EXPECT_TRUE(Has(records, "ERROR", "Couldn't create graph"));
        EXPECT_EQ(cam.m_pGraph, nullptr);
        EXPECT_TRUE(HeldPowerRequirements().empty());
    }
    // With the filter registered, the missing camera is the only cause of failure left.
    ASSERT_TRUE(RegisterKinemeter());
    CEnvSetting none("MOXEL_CAMERA", "none");
    CCamera cam;
    cam.SetPreviewOwner(m_hOwner);
    EXPECT_FALSE(cam.Start());
    std::vector<CRecord> records = TakeRecords();
    // Exactly one error: without a camera only the general message is recorded, with no second one
    // naming a cause.
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const CRecord& r) { return r.first == "ERROR"; }), 1);
    EXPECT_TRUE(Has(records, "ERROR", "Couldn't create graph"));
}

TEST_F(CameraTest, FocusAndZoomFollowTheModeAndTheStoredMacroSetting) {
    ASSERT_TRUE(RegisterKinemeter());
    // Stored before the camera exists, so that its start finds macro mode switched on.
    ASSERT_TRUE(WriteSetting(s_pszMacro, 1));
    CCamera cam;
    ASSERT_TRUE(StartCamera(cam, "synthetic", 240, 294));
    EXPECT_TRUE(cam.m_bMacro);
    EXPECT_TRUE(cam.HasFocusRange());
    EXPECT_EQ(ControlValue(cam, CameraControl_Focus), cam.m_nFocusMin);
    EXPECT_EQ(ControlValue(cam, CameraControl_Zoom), cam.m_nZoomMin);
    cam.SetMacro(false);
    EXPECT_EQ(ControlValue(cam, CameraControl_Focus), cam.m_nFocusMax);
    // Integer division: a range of 100 to 301 would give 200.
    EXPECT_EQ(ControlValue(cam, CameraControl_Zoom), (cam.m_nZoomMin + cam.m_nZoomMax) / 2);
    // Restart with a graph only applies the mode again.
    IGraphBuilder* pGraph = cam.m_pGraph;
    cam.SetMacro(true);
    cam.Restart();
    // The same pointer shows that the graph was kept and not built anew.
    EXPECT_EQ(cam.m_pGraph, pGraph);
    EXPECT_EQ(ControlValue(cam, CameraControl_Focus), cam.m_nFocusMin);
    // The mode reaches the registry with the release that saves it, not before.
    cam.SetMacro(false);
    // Starts at 7, which is neither state of the setting, so a read that stored nothing could not
    // pass for a result.
    DWORD dwMacro = 7;
    ASSERT_EQ(ReadSetting(s_pszMacro, &dwMacro), ESettingRead::Value);
    EXPECT_EQ(dwMacro, 1u);
    cam.ReleaseAndSave();
    ASSERT_EQ(ReadSetting(s_pszMacro, &dwMacro), ESettingRead::Value);
    EXPECT_EQ(dwMacro, 0u);
}

TEST_F(CameraTest, PicturesWithoutAFocusRangeLeaveMacroOff) {
    ASSERT_TRUE(RegisterKinemeter());
    CCamera cam;
    ASSERT_TRUE(StartCamera(cam, WriteFolder(200), 240, 294));
    std::vector<CRecord> records = TakeRecords();
    EXPECT_TRUE(Has(records, "CanFocus", "false"));
    EXPECT_TRUE(Has(records, "CanZoom", "false"));
    EXPECT_FALSE(cam.HasFocusRange());
}

TEST_F(CameraTest, OrientationIsStoredForTheUnturnedDisplayAndTurnsTheFrames) {
    ASSERT_TRUE(RegisterKinemeter());
    CCamera cam;
    ASSERT_TRUE(StartCamera(cam, "synthetic:320x240", 400, 400));
    int nWidth = 0, nHeight = 0;
    cam.GetFrameSize(&nWidth, &nHeight);
    EXPECT_EQ(std::make_pair(nWidth, nHeight), std::make_pair(320, 240));
    // The display turns after the first build, so the DMDO_90 record checked at the end can only
    // come from work done after this point.
    ASSERT_TRUE(SetDeviceDisplayOrientation(DMDO_90));
    cam.SetOrientation(4);
    DWORD dwStored = 0;
    ASSERT_EQ(ReadSetting(s_pszOrientation, &dwStored), ESettingRead::Value);
    EXPECT_EQ(dwStored, 1u);  // 4 exclusive-or 5 on a display at DMDO_90
    ASSERT_NE(cam.m_pGraph, nullptr);
    cam.GetFrameSize(&nWidth, &nHeight);
    EXPECT_EQ(std::make_pair(nWidth, nHeight), std::make_pair(240, 320));
    EXPECT_TRUE(Has(TakeRecords(), "DisplayOrientation", "DMDO_90"));
}

// The worker's side: a frame at rest under the lock, and a wait that a
// release of the graph ends even when no frame comes any more.
TEST_F(CameraTest, AReleasedGraphNeverLeavesTheWorkerBlocked) {
    ASSERT_TRUE(RegisterKinemeter());
    CCamera cam;
    ASSERT_TRUE(StartCamera(cam, WriteFolder(180), 240, 294));
    int nWidth = 0, nHeight = 0;
    cam.GetFrameSize(&nWidth, &nHeight);
    // One byte for each pixel, sized once from the frame size; the worker writes here for as long
    // as it runs.
    std::vector<BYTE> vFrame(static_cast<std::size_t>(nWidth) * nHeight);

    std::atomic<int> nFrames{0};
    std::atomic<bool> bEnded{false};
    std::atomic<HRESULT> hrLast{S_OK};
    std::thread worker([&] {
        for (;;) {
            // The lock stays held across the wait, which is the situation under test: a release
            // that needed the lock first would wait for a worker that itself waits for a frame.
            cam.LockCamera();
            HRESULT hr = cam.WaitForFrame();
            // The signal comes as the motion filter passes the frame on: the
            // very first one may not have reached the grayscale filter yet.
            if (SUCCEEDED(hr) && SUCCEEDED(cam.GetFrame(vFrame.data()))) ++nFrames;
            cam.UnlockCamera();
            hrLast = hr;
            // Only a failed wait ends the loop. A failed GetFrame merely leaves the count as it
            // was.
            if (FAILED(hr)) break;
        }
        bEnded = true;
    });
    ASSERT_TRUE(PollUntil([&] { return nFrames.load() > 0; })) << "no frame at rest came";
    // Five bits give steps of 8: 180 / 8 is 22, and 22 * 8 = 176 lies 4 below the original, hence
    // the tolerance.
    EXPECT_NEAR(vFrame[0], 180, 4);  // RGB565 keeps 5 bits of red and blue
    // No frame comes any more: the worker waits under the camera lock.
    ASSERT_EQ(cam.m_pMediaControl->Pause(), S_OK);
    // Gives frames already under way time to pass, so that the worker is really waiting when the
    // release comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(bEnded);

    // The release runs where the application runs it, on the window's thread;
    // a watchdog ends the test if it hangs there.
    std::atomic<bool> bReleased{false};
    // Needs its own thread, started before the release: if Release hangs, this thread reaches no
    // further check. _Exit ends the process at once, without destructors that might block as well.
    std::thread watchdog([&] {
        if (!PollUntil([&] { return bReleased.load(); })) {
            std::fprintf(stderr, "the release stayed blocked behind the waiting worker\n");
            std::_Exit(1);
        }
    });
    cam.Release();
    bReleased = true;
    // Joined before bReleased, which it reads by reference, goes out of scope.
    watchdog.join();
    EXPECT_TRUE(PollUntil([&] { return bEnded.load(); })) << "the worker stayed blocked";
    worker.join();
    // Failure codes are negative HRESULTs, so this confirms that the wait was ended by an error
    // and not by a late frame.
    EXPECT_LT(hrLast.load(), 0);
}

}  // namespace
