#pragma once
// Internal to platform/ui: what composing the screen shares with the drawing
// code. Defined in Gdi.cpp.

#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// The frame being composed, on the calling thread (null: none): paint-pass
// device contexts draw into the framebuffer, and every text drawn is noted in
// pTexts for the automation.
void SetComposeTarget(CFramebuffer* pFramebuffer, std::vector<CPaintedText>* pTexts);

// The window being painted in the paint pass on this thread, and where it is:
// BeginPaint of that window draws into the frame being composed.
struct CPaintTarget {
    HWND m_hWnd = nullptr;
    RECT m_rcScreen{};  // the window's rectangle on the screen
    RECT m_rcClip{};    // what of it is visible
};
// Sets this thread's paint target (null: none) and returns the one before.
const CPaintTarget* SetPaintTarget(const CPaintTarget* pTarget);

// The colour of a brush; false for the null brush or an unknown handle.
bool BrushColour(HBRUSH hBrush, COLORREF& cr);
// A context that draws into the frame being composed at a screen rectangle,
// clipped to rcClip, whatever window is being painted; for the system's own
// drawing of popups. Release it with ReleaseDC(nullptr, ...).
HDC ScreenDC(const RECT& rcOrigin, const RECT& rcClip);

// A bitmap object holding RGB pixels (width x height x 3 bytes).
HBITMAP CreateBitmapObject(int nWidth, int nHeight, std::vector<std::uint8_t> vRgb);

}  // namespace ui
