/*
 * Shows the picture supplied by a callback in a child window that sizes itself to it. Create
 * registers the class, makes the window with no size and starts a timer; each tick runs Refresh,
 * which rebuilds the scaled bitmap and moves the window only when the picture's index or size has
 * changed. Paint draws just that stored bitmap, so painting never calls the callback. Destroy ends
 * the cycle and resets the state so that Create can run again.
 */
#include "camera/Preview.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char16_t kClassName[] = u"VideoRenderer";
constexpr UINT_PTR kRefreshTimer = 1;

bool RegisterPreviewClass(WNDPROC pfnProc) {
    // The static initialiser runs once, so the class is registered on the first call only and
    // later calls get the same result, a failure included.
    static const bool s_bRegistered = [pfnProc] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = pfnProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    return s_bRegistered;
}

// The picture scaled to the preview's size, nearest pixel, as grey bytes.
std::vector<std::uint8_t> Scale(const CLuminanceImage& picture, int nWidth, int nHeight) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(nWidth) * nHeight);
    for (int y = 0; y < nHeight; ++y) {
        // Multiplying before dividing keeps the fraction: for 480 rows shown in 240, y = 100 reads
        // row 200. As y stays below nHeight, sy stays below the picture's height; long long keeps
        // the product from overflowing.
        int sy = static_cast<int>(static_cast<long long>(y) * picture.m_nHeight / nHeight);
        for (int x = 0; x < nWidth; ++x) {
            int sx = static_cast<int>(static_cast<long long>(x) * picture.m_nWidth / nWidth);
            v[static_cast<std::size_t>(y) * nWidth + x] =
                picture.m_vPixels[static_cast<std::size_t>(sy) * picture.m_nWidth + sx];
        }
    }
    return v;
}

}  // namespace

RECT CPreviewWindow::PlaceFrame(int nClientWidth, int nClientHeight, int nFrameWidth, int nFrameHeight) {
    if (nFrameWidth <= 0 || nFrameHeight <= 0) return RECT{0, 0, 0, 0};
    int k = std::min(nClientWidth / nFrameWidth, nClientHeight / nFrameHeight) + 1;
    int nWidth = nFrameWidth * k / 2;
    int nHeight = nFrameHeight * k / 2;
    int nLeft = (nClientWidth - nWidth) / 2;
    int nTop = (nClientHeight - nHeight) / 2;
    return RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
}

bool CPreviewWindow::Create(HWND hOwner, PictureQuery fnQuery) {
    if (m_hWnd) return true;
    if (!RegisterPreviewClass(WndProc)) return false;
    // Owner and callback are stored before the window exists because the Refresh below needs both.
    m_hOwner = hOwner;
    m_fnQuery = std::move(fnQuery);
    m_hWnd = CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, 0, 0, 0, 0, hOwner, nullptr,
                             nullptr, this);
    if (!m_hWnd) return false;
    SetTimer(m_hWnd, kRefreshTimer, kRefreshMs, nullptr);
    Refresh();
    return true;
}

void CPreviewWindow::Destroy() {
    if (m_hWnd) {
        KillTimer(m_hWnd, kRefreshTimer);
        DestroyWindow(m_hWnd);
    }
    // The bitmap goes after the window that paints it. Clearing both handles makes a second call
    // harmless, such as the destructor's after an explicit Destroy.
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hWnd = nullptr;
    m_hBitmap = nullptr;
    m_nShownIndex = -1;
}

void CPreviewWindow::Refresh() {
    int nIndex = -1;
    const CLuminanceImage* pPicture = m_fnQuery ? m_fnQuery(&nIndex) : nullptr;
    int nWidth = pPicture ? pPicture->m_nWidth : 0;
    int nHeight = pPicture ? pPicture->m_nHeight : 0;
    // Spares the scaling and repainting on ticks where the same picture is still in view. The
    // index alone would not do: a picture that becomes null can keep its index, but its size drops
    // to 0.
    if (nIndex == m_nShownIndex && nWidth == m_nShownWidth && nHeight == m_nShownHeight) return;
    m_nShownIndex = nIndex;
    m_nShownWidth = nWidth;
    m_nShownHeight = nHeight;
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    RECT rcOwner{};
    GetClientRect(m_hOwner, &rcOwner);
    RECT rc = PlaceFrame(rcOwner.right, rcOwner.bottom, nWidth, nHeight);
    int nShowWidth = rc.right - rc.left;
    int nShowHeight = rc.bottom - rc.top;
    if (pPicture && nShowWidth > 0 && nShowHeight > 0) {
        std::vector<std::uint8_t> vGrey = Scale(*pPicture, nShowWidth, nShowHeight);
        m_hBitmap = CreateBitmap(nShowWidth, nShowHeight, 1, 8, vGrey.data());
    }
    // Without a picture the rectangle is empty, so the window shrinks to nothing and uncovers the
    // owner.
    MoveWindow(m_hWnd, rc.left, rc.top, nShowWidth, nShowHeight, TRUE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CPreviewWindow::Paint() {
    PAINTSTRUCT ps;
    // BeginPaint is needed even with no bitmap: it validates the window, and without it WM_PAINT
    // would keep coming.
    HDC hDC = BeginPaint(m_hWnd, &ps);
    if (m_hBitmap) DrawBitmap(hDC, 0, 0, m_hBitmap);
    EndPaint(m_hWnd, &ps);
}

LRESULT CPreviewWindow::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        auto pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
        return 0;
    }
    auto pPreview = reinterpret_cast<CPreviewWindow*>(GetWindowLongPtrW(hWnd, GWL_USERDATA));
    // m_hWnd is still null while CreateWindowExW runs, so messages sent during creation go to the
    // default procedure.
    if (pPreview && pPreview->m_hWnd == hWnd) {
        if (uMsg == WM_PAINT) {
            pPreview->Paint();
            return 0;
        }
        if (uMsg == WM_TIMER && wParam == kRefreshTimer) {
            pPreview->Refresh();
            return 0;
        }
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
