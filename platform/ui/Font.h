#pragma once
// Text rendering with FreeType into the screen's framebuffer. One face (DejaVu
// Sans Condensed from the system's fonts, DejaVu Sans without it, or the file
// named by MOXEL_FONT) serves every size; rendered glyphs are cached per size.
// Thread-safe: FreeType itself is used under one lock.
//
// When the font cannot be loaded, text is measured and drawn as plain boxes, so
// layout still works and nothing crashes; IsLoaded() tells which.

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ui {

// The screen's pixels, 8-bit RGB, row-major.
struct CFramebuffer {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<std::uint8_t> m_vRgb;

    void Resize(int nWidth, int nHeight);
    // Fills rc clipped to rcClip.
    void Fill(const RECT& rc, COLORREF cr, const RECT& rcClip);
    // Mixes cr into the pixel with coverage nAlpha (0..255), if inside rcClip.
    void Blend(int x, int y, COLORREF cr, int nAlpha, const RECT& rcClip);
};

class CTextRenderer {
public:
    static CTextRenderer& Get();

    bool IsLoaded();
    int LineHeight(int nPixels);
    int Width(std::u16string_view str, int nPixels);
    // Draws one line whose line box starts at yTop.
    void Draw(CFramebuffer& fb, int x, int yTop, std::u16string_view str, int nPixels, COLORREF cr,
              const RECT& rcClip);

private:
    CTextRenderer();
    ~CTextRenderer();
    struct CImpl;
    CImpl* m_pImpl;
};

// The text size of the phone's system font for the current screen.
int SystemFontPixels();

// Code points of a UTF-16 string; unpaired surrogates become U+FFFD.
std::vector<char32_t> CodePoints(std::u16string_view str);

}  // namespace ui
