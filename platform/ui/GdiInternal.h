#pragma once
// Internal to platform/ui: what the screen's composer shares with the drawing
// code.

#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// The framebuffer that paint-pass device contexts draw into (null: none).
void SetComposeTarget(CFramebuffer* pFramebuffer);
// Notes a text painted into the frame being composed, for the automation.
void RecordPaintedText(const std::u16string& str, const RECT& rc);
// The colour of a brush; false for the null brush or an unknown handle.
bool BrushColour(HBRUSH hBrush, COLORREF& cr);
// A context that draws into the frame being composed at a screen rectangle,
// clipped to rcClip, whatever window is being painted; for the system's own
// drawing of soft-key bars and popups. Release it with ReleaseDC(nullptr, ...).
HDC ScreenDC(const RECT& rcOrigin, const RECT& rcClip);

// A bitmap object holding RGB pixels (width x height x 3 bytes).
HBITMAP CreateBitmapObject(int nWidth, int nHeight, std::vector<std::uint8_t> vRgb);

}  // namespace ui
