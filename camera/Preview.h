#pragma once
// The camera's picture on the screen: a child window of the main window,
// "VideoRenderer", that shows the grayscale frame at a multiple of half its
// size, centred, so that it covers the main window's status line while the
// camera runs. It exists exactly while the camera's graph does.
//
// User-interface thread only. The window asks for the newest picture on a
// timer of its own through the function given to Create.

#include "platform/image/ImageFile.h"
#include "platform/ui/UiTypes.h"

#include <functional>

class CPreviewWindow {
public:
    // How often the window looks for a new picture.
    static constexpr UINT kRefreshMs = 100;

    // Fills *pnIndex with the position of the picture in view and returns the
    // picture (null when there is none). Called on the user-interface thread.
    using PictureQuery = std::function<const CLuminanceImage*(int* pnIndex)>;

    CPreviewWindow() = default;
    ~CPreviewWindow() { Destroy(); }
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    bool Create(HWND hOwner, PictureQuery fnQuery);
    void Destroy();
    HWND Handle() const { return m_hWnd; }

    // Where a frame of w x h lands in a client area of W x H: k = min(W / w,
    // H / h) + 1, the picture (w k)/2 x (h k)/2, centred.
    static RECT PlaceFrame(int nClientWidth, int nClientHeight, int nFrameWidth, int nFrameHeight);

private:
    static LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Refresh();
    void Paint();

    HWND m_hWnd = nullptr;
    HWND m_hOwner = nullptr;
    HGDIOBJ m_hBitmap = nullptr;
    int m_nShownIndex = -1;
    int m_nShownWidth = 0;
    int m_nShownHeight = 0;
    PictureQuery m_fnQuery;
};
