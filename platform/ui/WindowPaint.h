#pragma once
// Internal to platform/ui: the frame around the painting of the system's own
// windows (controls, message boxes, soft-key bars).

#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

namespace ui {

// Begins painting a window and ends it when it goes out of scope; holds the
// device context and the window's client rectangle meanwhile.
class CWindowPaint {
public:
    explicit CWindowPaint(HWND hWnd) : m_hWnd(hWnd), m_hDC(BeginPaint(hWnd, &m_ps)) { GetClientRect(hWnd, &m_rc); }
    ~CWindowPaint() { EndPaint(m_hWnd, &m_ps); }
    CWindowPaint(const CWindowPaint&) = delete;
    CWindowPaint& operator=(const CWindowPaint&) = delete;

    HDC DC() const { return m_hDC; }
    const RECT& Client() const { return m_rc; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
    HDC m_hDC;
    RECT m_rc{};
};

}  // namespace ui
