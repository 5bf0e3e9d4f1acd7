#pragma once
// CCamera: the camera, one instance g_Camera, the third global object of the
// program. It builds the "graph" that brings frames from the camera source,
// shows them in the preview window, keeps the macro mode, and answers the
// recognition worker's frame fetch (IFrameSource) under its lock.
//
// The camera source is chosen by the setting MOXEL_CAMERA:
//   frames:DIR   the image files of the folder DIR in name order, each in view
//                for MOXEL_FRAME_TIME milliseconds (3000 by default) as a
//                picture at rest, then the next; the last one stays
//   none         no camera: building the graph fails as it does on a device
//                without one
//   (unset)      a blank grey picture
// Any other value is no camera either.
//
// Threads: the user-interface thread starts, restarts and releases the camera
// and reads the focus range; the worker fetches frames. Both take m_csCamera
// (recursive) for that; the worker holds it across its wait for a frame, which
// lasts at most one frame of the source.

#include "base/Types.h"
#include "camera/PictureSequence.h"
#include "camera/Preview.h"
#include "platform/kernel/Kernel.h"
#include "recognition/FrameSource.h"

#include <atomic>
#include <memory>

class CCamera final : public IFrameSource {
public:
    CCamera();
    // Releases the graph, writing "Macro" (once it was read), then deletes the lock.
    ~CCamera() override;
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // The first start: builds the graph, sets focus and zoom, reads "Macro".
    // False when there is no camera or it was started before.
    bool Start();
    // After a release: builds the graph again and sets focus and zoom for the
    // current mode. Nothing before the first start.
    void Restart();
    // Stores the mode and applies it when the camera has a focus range. Nothing
    // reaches the registry here.
    void SetMacro(bool bMacro);
    // Stops and drops the graph (the preview goes with it).
    void Release();
    // Writes "Macro", then Release.
    void ReleaseAndSave();
    // Whether the camera control reports a focus range; "Макро" needs one.
    bool HasFocusRange();
    // The window the preview belongs to: the main window. Set before Start.
    void SetPreviewOwner(HWND hWnd) { m_hWndPreviewOwner = hWnd; }

    // IFrameSource, for the worker.
    void GetFrameSize(int* pnWidth, int* pnHeight) override;
    void LockCamera() override { EnterCriticalSection(&m_csCamera); }
    void UnlockCamera() override { LeaveCriticalSection(&m_csCamera); }
    HRESULT WaitForFrame() override;
    HRESULT GetFrame(BYTE* pBuffer) override;

    bool m_bStarted = false;
    CRITICAL_SECTION m_csCamera{};
    int m_nFocusMin = 0;
    int m_nFocusMax = 0;
    int m_nZoomMin = 0;
    int m_nZoomMax = 0;
    bool m_bMacro = false;
    // The frame size; read by the worker without the lock.
    std::atomic<int> m_nFrameWidth{0};
    std::atomic<int> m_nFrameHeight{0};

private:
    bool BuildGraph();
    bool OpenSource();
    void LoadMacro();
    void ApplyFocusAndZoom();
    const CLuminanceImage* CurrentPicture(int* pnIndex);

    // "Macro" was read at the start: only then does a release write it back,
    // so a camera that never started leaves the stored mode as it was.
    bool m_bMacroLoaded = false;
    bool m_bGraph = false;
    HWND m_hWndPreviewOwner = nullptr;
    // The source outlives the graph: its pictures go on in time while released.
    std::unique_ptr<CPictureSequence> m_pSource;
    CPreviewWindow m_Preview;
};

extern CCamera g_Camera;
