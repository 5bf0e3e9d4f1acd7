/*
 * Keeps a copy of the latest video frame and paints it into a child window. The input pin passes
 * each sample to Render on the streaming thread, which copies it under m_csFrame and posts
 * kFrameMessage; the window procedure then invalidates the window, and WM_PAINT leads to Paint.
 * The renderer is tied to its window by GWL_USERDATA, which put_Owner sets and DestroyVideoWindow
 * clears. All renderers share one window class, counted under s_csClass.
 */
#include "platform/dshow/VideoRenderer.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <cstring>

namespace {

constexpr char16_t kWindowClass[] = u"VideoRenderer";

// The window class lives while any renderer window does.
std::mutex s_csClass;
// Guarded by s_csClass. The step from 0 to 1 registers the class and the step back to 0
// unregisters it.
int s_nWindows = 0;

LRESULT VideoWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Null while the window is being created and again once DestroyVideoWindow has cut the tie;
    // messages in those phases must manage without a renderer.
    auto* pRenderer = reinterpret_cast<CVideoRenderer*>(GetWindowLongPtrW(hWnd, GWL_USERDATA));
    switch (uMsg) {
    case WM_PAINT:
        if (pRenderer != nullptr) {
            pRenderer->Paint(hWnd);
            return 0;
        }
        break;
    case CVideoRenderer::kFrameMessage:
        // The flag is cleared before the window is invalidated, so a frame that arrives from here
        // on posts a new message. The FALSE below skips erasing the background, which would
        // flicker between frames.
        if (pRenderer != nullptr) pRenderer->OnFramePosted();
        InvalidateRect(hWnd, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // Keys are posted, not sent, so the window does not wait for the drain to handle them.
        // Without a drain they get the default treatment.
        if (pRenderer != nullptr && pRenderer->Drain() != nullptr) {
            PostMessageW(pRenderer->Drain(), uMsg, wParam, lParam);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Subtype, bit count and compression must agree, because Paint hands the header to GDI as it is.
// YUY2 falls through to false, so it needs a converter upstream.
bool AcceptsFormat(const CMediaType& mt) {
    CVideoGeometry geometry;
    if (!ReadVideoGeometry(mt, &geometry)) return false;
    // The prerotation flag may be set on top of the real compression value, so it is masked out
    // before comparing.
    DWORD dwCompression = geometry.m_dwCompression & ~BI_SRCPREROTATE;
    // GDI reads 16-bit BI_RGB as 5-5-5, so 5-6-5 must bring its three colour masks. They are the
    // 12 bytes (3 times 4) asked for behind the header.
    if (mt.subtype == MEDIASUBTYPE_RGB565)
        return geometry.m_nBitCount == 16 && dwCompression == BI_BITFIELDS && mt.cbFormat >= sizeof(VIDEOINFOHEADER) + 12;
    if (mt.subtype == MEDIASUBTYPE_RGB555) return geometry.m_nBitCount == 16 && dwCompression == BI_RGB;
    if (mt.subtype == MEDIASUBTYPE_RGB24) return geometry.m_nBitCount == 24 && dwCompression == BI_RGB;
    if (mt.subtype == MEDIASUBTYPE_RGB32) return geometry.m_nBitCount == 32 && dwCompression == BI_RGB;
    return false;
}

}  // namespace

class CVideoRenderer::CInputPin : public CBaseInputPin {
public:
    explicit CInputPin(CVideoRenderer* pFilter) : CBaseInputPin("renderer input", pFilter, u"Input", u"In"), m_pOwner(pFilter) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override { return AcceptsFormat(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT Receive(IMediaSample* pSample) override {
        // The base class has the first say; a sample it fails does not reach the picture.
        HRESULT hr = CBaseInputPin::Receive(pSample);
        if (FAILED(hr)) return hr;
        return m_pOwner->Render(pSample);
    }

private:
    CVideoRenderer* m_pOwner;
};

CVideoRenderer::CVideoRenderer(IUnknown* pOuter)
    : CBaseFilter("video renderer", pOuter, CLSID_VideoRenderer), m_pPin(std::make_unique<CInputPin>(this)) {}

CVideoRenderer::~CVideoRenderer() { DestroyVideoWindow(); }

HRESULT CVideoRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CVideoRenderer::GetPin(int n) { return n == 0 ? m_pPin.get() : nullptr; }

HRESULT CVideoRenderer::Run(REFERENCE_TIME tStart) {
    HRESULT hr = CBaseFilter::Run(tStart);
    // The picture shows itself once it runs.
    if (SUCCEEDED(hr) && m_hWnd != nullptr) ShowWindow(m_hWnd, SW_SHOW);
    return hr;
}

// Runs on the streaming thread and never draws. The pixels are copied, so the sample can go back
// upstream as soon as this returns.
HRESULT CVideoRenderer::Render(IMediaSample* pSample) {
    CVideoGeometry geometry;
    const CMediaType& mt = m_pPin->CurrentMediaType();
    if (!ReadVideoGeometry(mt, &geometry)) return VFW_E_NOT_CONNECTED;
    BYTE* pData = nullptr;
    if (FAILED(pSample->GetPointer(&pData))) return E_POINTER;
    ULONG cbFrame = VideoFrameBytes(geometry);
    // A sample shorter than a full frame is dropped with success: the old picture stays and the
    // stream goes on.
    if (static_cast<ULONG>(pSample->GetActualDataLength()) < cbFrame) return S_OK;
    {
        std::lock_guard lock(m_csFrame);
        m_vFrame.assign(pData, pData + cbFrame);
        // The bitmap header and the colour masks behind it.
        const BYTE* pHeader = mt.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader);
        // At most 52 bytes are taken: the 40-byte header and three masks of 4. A format block that
        // ends after the header gives 40, and the resize below fills the other 12 with zeros, so
        // the size is the same for each format.
        m_vHeader.assign(pHeader, pHeader + std::min<std::size_t>(mt.cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader),
                                                                    sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD)));
        m_vHeader.resize(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD), 0);
    }
    HWND hWnd = m_hWnd;
    // The exchange tells whether a message is already waiting. If so, none is posted, and the
    // coming paint shows this newer frame anyway.
    if (hWnd != nullptr && !m_bPaintPosted.exchange(true)) {
        // Were the flag left set after a failed post, no later frame would ask for a paint.
        if (!PostMessageW(hWnd, kFrameMessage, 0, 0)) m_bPaintPosted = false;
    }
    return S_OK;
}

void CVideoRenderer::Paint(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(hWnd, &ps);
    RECT rc;
    GetClientRect(hWnd, &rc);
    {
        // Held while drawing, so Render cannot replace the pixels or the header halfway; the
        // streaming thread waits that long.
        std::lock_guard lock(m_csFrame);
        if (!m_vFrame.empty()) {
            const auto* pInfo = reinterpret_cast<const BITMAPINFO*>(m_vHeader.data());
            // A negative height marks a top-down picture. The source height must be positive, so
            // -240 becomes 240, while the header keeps its sign and with it the row order.
            LONG nHeight = pInfo->bmiHeader.biHeight < 0 ? -pInfo->bmiHeader.biHeight : pInfo->bmiHeader.biHeight;
            StretchDIBits(hDC, 0, 0, rc.right - rc.left, rc.bottom - rc.top, 0, 0, pInfo->bmiHeader.biWidth, nHeight,
                          m_vFrame.data(), pInfo, DIB_RGB_COLORS, SRCCOPY);
        } else {
            FillRect(hDC, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }
    EndPaint(hWnd, &ps);
}

void CVideoRenderer::DestroyVideoWindow() {
    // Taking the handle out first makes a second call harmless and stops Render from posting to a
    // window that is about to go.
    HWND hWnd = m_hWnd.exchange(nullptr);
    if (hWnd == nullptr) return;
    // Cut before DestroyWindow, which sends messages of its own; they must not reach a renderer
    // that may be in its destructor.
    SetWindowLongPtrW(hWnd, GWL_USERDATA, 0);
    DestroyWindow(hWnd);
    std::lock_guard lock(s_csClass);
    // Comes after DestroyWindow, because a class cannot be unregistered while a window of it
    // exists.
    if (--s_nWindows == 0) UnregisterClassW(kWindowClass, nullptr);
}

HRESULT CVideoRenderer::put_Owner(OAHWND hOwner) {
    // The old window goes first in all cases, so a new owner always gets a new window and a null
    // owner is left with none.
    DestroyVideoWindow();
    m_hOwner = reinterpret_cast<HWND>(hOwner);
    if (m_hOwner == nullptr) return S_OK;
    {
        std::lock_guard lock(s_csClass);
        if (s_nWindows == 0) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = VideoWindowProc;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            wc.lpszClassName = kWindowClass;
            RegisterClassW(&wc);
        }
        // Counted before the window exists, so that another renderer's teardown cannot unregister
        // the class in between. The failure branch below takes the count back.
        ++s_nWindows;
    }
    FILTER_STATE state = State_Stopped;
    GetState(0, &state);
    // Run shows only a window that exists at that moment, so one made while the graph is running
    // must be created visible.
    DWORD dwStyle = static_cast<DWORD>(m_nStyle) | WS_CHILD | (state == State_Running ? WS_VISIBLE : 0);
    HWND hWnd = CreateWindowExW(0, kWindowClass, u"", dwStyle, m_rcWindow.left, m_rcWindow.top,
                                m_rcWindow.right - m_rcWindow.left, m_rcWindow.bottom - m_rcWindow.top, m_hOwner, nullptr,
                                nullptr, nullptr);
    if (hWnd == nullptr) {
        std::lock_guard lock(s_csClass);
        if (--s_nWindows == 0) UnregisterClassW(kWindowClass, nullptr);
        return E_FAIL;
    }
    // Set before m_hWnd is published: from then on the streaming thread may post kFrameMessage,
    // whose handler needs the renderer to clear the flag.
    SetWindowLongPtrW(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_hWnd = hWnd;
    return S_OK;
}

HRESULT CVideoRenderer::get_Owner(OAHWND* phOwner) {
    if (phOwner == nullptr) return E_POINTER;
    *phOwner = reinterpret_cast<OAHWND>(m_hOwner);
    return S_OK;
}

// Looked up at each key message, so a new drain applies from the next key on, with or without a
// window.
HRESULT CVideoRenderer::put_MessageDrain(OAHWND hDrain) {
    m_hDrain = reinterpret_cast<HWND>(hDrain);
    return S_OK;
}

HRESULT CVideoRenderer::get_MessageDrain(OAHWND* phDrain) {
    if (phDrain == nullptr) return E_POINTER;
    *phDrain = reinterpret_cast<OAHWND>(m_hDrain);
    return S_OK;
}

HRESULT CVideoRenderer::put_WindowStyle(LONG nStyle) {
    // A video window is always a child: a caption or a frame it cannot have.
    m_nStyle = nStyle;
    if (m_hWnd != nullptr) {
        // Setting GWL_STYLE replaces the whole style, so the current visibility is read and put
        // back in. m_nStyle keeps the caller's value without these additions.
        DWORD dwVisible = IsWindowVisible(m_hWnd) ? WS_VISIBLE : 0;
        SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(nStyle) | WS_CHILD | dwVisible));
    }
    return S_OK;
}

HRESULT CVideoRenderer::get_WindowStyle(LONG* pnStyle) {
    if (pnStyle == nullptr) return E_POINTER;
    *pnStyle = m_nStyle;
    return S_OK;
}

// Needs a window, so it fails before put_Owner. Any value other than OAFALSE shows it.
HRESULT CVideoRenderer::put_Visible(LONG bVisible) {
    if (m_hWnd == nullptr) return VFW_E_NOT_CONNECTED;
    ShowWindow(m_hWnd, bVisible != OAFALSE ? SW_SHOW : SW_HIDE);
    return S_OK;
}

// Having no window counts as not visible and is no error.
HRESULT CVideoRenderer::get_Visible(LONG* pbVisible) {
    if (pbVisible == nullptr) return E_POINTER;
    *pbVisible = m_hWnd != nullptr && IsWindowVisible(m_hWnd) ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) {
    if (nWidth < 0 || nHeight < 0) return E_INVALIDARG;
    // Stored as edges: left 10 and width 320 give right 330. The rectangle is kept even without a
    // window, and put_Owner creates the window from it.
    m_rcWindow = RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
    if (m_hWnd != nullptr) MoveWindow(m_hWnd, nLeft, nTop, nWidth, nHeight, TRUE);
    return S_OK;
}

// Answers from the stored rectangle, not from the window, so it also works before there is an
// owner.
HRESULT CVideoRenderer::GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) {
    if (pnLeft == nullptr || pnTop == nullptr || pnWidth == nullptr || pnHeight == nullptr) return E_POINTER;
    *pnLeft = m_rcWindow.left;
    *pnTop = m_rcWindow.top;
    *pnWidth = m_rcWindow.right - m_rcWindow.left;
    *pnHeight = m_rcWindow.bottom - m_rcWindow.top;
    return S_OK;
}
