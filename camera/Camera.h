#pragma once
// CCamera: the camera, one instance g_Camera, the third global object of the
// program. It builds and runs the capture graph on the device's camera:
// capture filter -> (a converter where the camera's format needs one) ->
// the motion filter "Kinemeter" -> the grayscale filter -> the video renderer,
// whose window shows the picture in the main window. It chooses the capture
// format, sets focus and zoom for the normal and the macro mode, holds the
// camera at full power while the graph exists, and records what it finds
// about the device on the first run.
//
// Threads: the user-interface thread builds, restarts and releases the graph
// and reads the focus range; the recognition worker fetches frames (the
// motion filter's wait for a picture at rest, then the grayscale filter's
// copy) through IFrameSource. Both take m_csCamera, a recursive lock; the
// worker holds it across its wait. Release first asks the motion filter to
// let a waiting worker go (IKinemeter::CancelWait), so stopping never waits
// for a picture at rest that may never come; the motion filter also lets it
// go when its stream ends or stops. The calibration reads m_pMotion without
// the lock: every change of the graph is made on the user-interface thread.

#include "base/Types.h"
#include "kinemeter/IKinemeter.h"
#include "platform/dshow/CaptureControl.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/IGrayscaleFilter.h"
#include "platform/kernel/Kernel.h"
#include "recognition/FrameSource.h"

#include <atomic>

class CCamera final : public IFrameSource {
public:
    // Every field zero, the lock made, COM initialised on this (the user-interface) thread.
    CCamera();
    // ReleaseAndSave, CoUninitialize, then the lock goes.
    ~CCamera() override;
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // The first start: builds the graph, reads the focus and zoom ranges and
    // sets them for the normal mode, then reads "Macro". False when it was
    // started before or the graph cannot be built.
    bool Start();
    // If started: builds the graph again when it was released and sets focus
    // and zoom for the current mode.
    void Restart();
    // Stores the mode and applies it when the camera reports a focus range.
    // Nothing reaches the registry here.
    void SetMacro(bool bMacro);
    // Stores the orientation flags ("Orientation") and rebuilds the graph with them.
    void SetOrientation(BYTE nFlags);
    // Stops and drops the graph; the ranges and the frame size stay.
    void Release();
    // Writes "Macro" (once it was read at the start), then Release.
    void ReleaseAndSave();
    bool BuildGraph();
    void LoadMacro();
    // Records the graph's filters and pins; false (graph released) on a failure.
    bool DumpGraph();
    // Whether the camera control reports a focus range; "Макро" needs one.
    bool HasFocusRange();
    // The window that holds the preview and whose client size limits the
    // frames: the main window. Set before Start.
    void SetPreviewOwner(HWND hWnd) { m_hWndPreviewOwner = hWnd; }

    // IFrameSource, for the worker.
    void GetFrameSize(int* pnWidth, int* pnHeight) override;
    void LockCamera() override { EnterCriticalSection(&m_csCamera); }
    void UnlockCamera() override { LeaveCriticalSection(&m_csCamera); }
    HRESULT WaitForFrame() override;
    HRESULT GetFrame(BYTE* pBuffer) override;

    HANDLE m_hPowerReq = nullptr;
    bool m_bStarted = false;
    CRITICAL_SECTION m_csCamera{};
    IGraphBuilder* m_pGraph = nullptr;
    ICaptureGraphBuilder2* m_pCaptureBuilder = nullptr;
    IBaseFilter* m_pCaptureFilter = nullptr;
    IAMCameraControl* m_pCameraControl = nullptr;
    IKinemeter* m_pMotion = nullptr;
    IGrayscaleFilter* m_pGrayscale = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IVideoWindow* m_pVideoWindow = nullptr;
    LONG m_nFocusMin = 0;
    LONG m_nFocusMax = 0;
    LONG m_nZoomMin = 0;
    LONG m_nZoomMax = 0;
    bool m_bMacro = false;
    // The grey frames' size; read by the worker without the lock.
    std::atomic<LONG> m_nFrameWidth{0};
    std::atomic<LONG> m_nFrameHeight{0};

private:
    // Records "ERROR" with the text, releases everything and saves: false.
    bool Fail(const char* pszText);
    void ApplyFocusAndZoom();
    BYTE ReadOrientation();
    bool CreateGraphObjects();
    bool HoldCameraDevice(std::u16string* pstrDevice);
    bool LoadCaptureFilter(const std::u16string& strDevice);
    bool ChooseCaptureFormat();
    bool AddGrayscaleFilter(BYTE nOrientation);
    bool AddMotionFilter();
    bool SpliceMotionFilter(IBaseFilter* pMotionFilter);
    bool ReadFrameSize();
    bool ShowPreview();

    // "Macro" was read at the start: only then does a release write it back,
    // so a camera that never started leaves the stored mode as it was.
    bool m_bMacroLoaded = false;
    HWND m_hWndPreviewOwner = nullptr;
};

extern CCamera g_Camera;
