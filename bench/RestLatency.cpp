// How many camera frames pass from the frame in which the synthetic scene
// comes to rest over a card to the recognition worker's result for it: the
// real capture graph (camera, converter, motion filter from libkinemeter.so,
// grayscale filter), the real worker thread and its readers. Each result is
// handled as the program handles the results dialog: recognition pauses and
// the graph is released, then both come back, and the scene moves on to the
// next card. The dialog itself opens within the one message that carries the
// result, so what is counted here is the time to the dialog.
//
//   rest_latency [CARDS]   (12 by default)
//
// Two counts for each card: from the end of the slide (the picture stops
// moving by whole grid cells; only the small shake is left) and from the full
// rest after the shake. A negative count is a code read before that moment:
// the shake stays below one grid cell for the most part, and movements that
// cancel out count as rest for the motion filter anyway.

#include "camera/Camera.h"
#include "net/Log.h"
#include "platform/camera/SyntheticScene.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Window.h"
#include "recognition/FrameReaders.h"
#include "recognition/Recognition.h"
#include "recognition/SymbolReaders.h"
#include "settings/Settings.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {
CTempDeviceRoot s_Root;
}  // namespace
CLog g_Log(false);

namespace {

constexpr double kFrameMs = 1000.0 / CSyntheticScene::kFramesPerSecond;

// The worker's readers: each result is noted with the scene's time and handed
// to the main thread, which pauses and resumes as for a dialog; the worker
// waits meanwhile, as it waits for SendMessageW.
class CTimedReaders final : public IFrameReaders, private IEANResultSink {
public:
    CTimedReaders() { m_readers.m_DecoderEAN.SetResultSink(this); }
    IFrameScanReaders& ScanReaders() override { return m_readers; }
    void ReportQR() override { Report(); }
    void ReportEAN() override { m_readers.m_DecoderEAN.ReportResult(); }

    // The main thread's side: the scene time of the next result, then let it go.
    double TakeResult() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bResult; });
        return m_fSceneMs;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_bResult = false;
        m_bHandled = true;
        m_cv.notify_all();
    }

private:
    void HandleEANText(const char16_t*) override { Report(); }
    void Report() {
        std::unique_lock lock(m_mutex);
        m_fSceneMs = CSyntheticScene::SceneMs();
        m_bResult = true;
        m_bHandled = false;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_bHandled; });
    }

    CSymbolReaders m_readers;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bResult = false;
    bool m_bHandled = false;
    double m_fSceneMs = 0;
};

LRESULT OwnerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hWnd, uMsg, wParam, lParam); }

bool Prepare(HWND* phOwner) {
    setenv("MOXEL_CAMERA", "synthetic", 1);
    HKEY hKey = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr);
    RegCloseKey(hKey);
    void* hLibrary = dlopen(MOXEL_KINEMETER, RTLD_NOW | RTLD_LOCAL);
    auto pfnRegister = hLibrary != nullptr ? reinterpret_cast<PFNDLLREGISTERSERVER>(dlsym(hLibrary, "DllRegisterServer")) : nullptr;
    if (pfnRegister == nullptr || FAILED(pfnRegister())) return false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"RestLatencyOwner";
    RegisterClassW(&wc);
    *phOwner = CreateWindowExW(0, u"RestLatencyOwner", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    return *phOwner != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int nCards = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    HWND hOwner = nullptr;
    if (!Prepare(&hOwner)) {
        std::fprintf(stderr, "rest_latency: the motion filter cannot be registered\n");
        return 1;
    }
    CCamera camera;
    camera.SetPreviewOwner(hOwner);
    if (!camera.Start()) {
        std::fprintf(stderr, "rest_latency: the camera does not start\n");
        return 1;
    }
    CRecognition control;
    CTimedReaders readers;
    control.m_pFrameSource = &camera;
    control.m_pReaders = &readers;
    control.m_hThread = CreateThread(nullptr, 0, RecognitionThread, &control, 0, nullptr);

    std::vector<double> vFrames, vAfterSlide;
    std::printf("card\tframes after the slide\tframes after the rest\n");
    for (int i = 0; i < nCards; ++i) {
        double fMs = readers.TakeResult();
        int nCard = CSyntheticScene::CardAt(fMs);
        double fRest = CSyntheticScene::kLeadInMs + nCard * CSyntheticScene::kCardMs + CSyntheticScene::kApproachMs +
                       CSyntheticScene::kShakeMs;
        double fFrames = (fMs - fRest) / kFrameMs;
        double fAfterSlide = fFrames + CSyntheticScene::kShakeMs / kFrameMs;
        vFrames.push_back(fFrames);
        vAfterSlide.push_back(fAfterSlide);
        std::printf("%d\t%.1f\t%.1f\n", nCard, fAfterSlide, fFrames);
        // What the results dialog does: recognition pauses, the graph goes, and
        // both come back when it closes.
        ResetEvent(control.m_hRunEvent);
        camera.Release();
        readers.Release();
        camera.Restart();
        SetEvent(control.m_hRunEvent);
    }
    for (auto* pv : {&vAfterSlide, &vFrames}) std::sort(pv->begin(), pv->end());
    std::printf("after the slide: median %.1f frames, %.1f to %.1f\n", vAfterSlide[vAfterSlide.size() / 2],
                vAfterSlide.front(), vAfterSlide.back());
    std::printf("after the rest: median %.1f frames, %.1f to %.1f (%d results, %.1f ms a frame)\n",
                vFrames[vFrames.size() / 2], vFrames.front(), vFrames.back(), nCards, kFrameMs);
    control.Exit();
    camera.Release();
    return 0;
}
