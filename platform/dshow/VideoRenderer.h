#pragma once
// The default video renderer (CLSID_VideoRenderer): draws the newest frame
// into a child window of the owner that IVideoWindow gives it, stretched over
// the window's client area.
//
// The window is made on the thread that calls put_Owner (the user-interface
// thread) and belongs to it: it is shown when the graph runs, painted on that
// thread, and destroyed by put_Owner(NULL) or, failing that, when the filter
// goes. Frames arrive on the streaming thread, which copies each one under
// the filter's frame lock and posts the window one message to paint it
// (never more than one waiting). Keys pressed on the window go to the
// message drain.

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/FilterGraph.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CVideoRenderer : public CBaseFilter, public IVideoWindow {
public:
    explicit CVideoRenderer(IUnknown* pOuter);
    ~CVideoRenderer() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    HRESULT put_WindowStyle(LONG nStyle) override;
    HRESULT get_WindowStyle(LONG* pnStyle) override;
    HRESULT put_Visible(LONG bVisible) override;
    HRESULT get_Visible(LONG* pbVisible) override;
    HRESULT put_Owner(OAHWND hOwner) override;
    HRESULT get_Owner(OAHWND* phOwner) override;
    HRESULT put_MessageDrain(OAHWND hDrain) override;
    HRESULT get_MessageDrain(OAHWND* phDrain) override;
    HRESULT SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) override;
    HRESULT GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) override;

    // The streaming thread's part: keep the frame, ask for a paint.
    HRESULT Render(IMediaSample* pSample);
    // The window's part.
    void Paint(HWND hWnd);
    void OnFramePosted() { m_bPaintPosted = false; }
    HWND Drain() const { return m_hDrain; }

    // The window's private message: a new frame is waiting.
    static constexpr UINT kFrameMessage = 0x0400 + 0x3F0;

private:
    class CInputPin;

    void DestroyVideoWindow();

    std::unique_ptr<CInputPin> m_pPin;
    std::atomic<HWND> m_hWnd{nullptr};  // read by the streaming thread
    HWND m_hOwner = nullptr;
    HWND m_hDrain = nullptr;
    LONG m_nStyle = 0;
    RECT m_rcWindow{0, 0, 0, 0};

    std::mutex m_csFrame;  // guards the frame and its header
    std::vector<BYTE> m_vFrame;
    std::vector<BYTE> m_vHeader;  // a BITMAPINFOHEADER with its colour masks
    std::atomic<bool> m_bPaintPosted{false};
};
