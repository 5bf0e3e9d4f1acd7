// The pictures, drawn when first loaded: the splash screen and the icon.

#include "app/res/Resource.h"
#include "platform/ui/Font.h"
#include "platform/ui/Resource.h"

#include <cstring>

namespace {

constexpr COLORREF kNavy = RGB(0x1B, 0x2F, 0x5E);
constexpr COLORREF kAccent = RGB(0x2E, 0x9C, 0x5A);
constexpr COLORREF kGrey = RGB(0x60, 0x60, 0x60);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The logo: a 21 x 21 grid like a small QR symbol, with the three corner
// squares and an "M" of modules between them.
constexpr const char* kLogo[] = {
    "XXXXXXX.......XXXXXXX",
    "X.....X.......X.....X",
    "X.XXX.X.......X.XXX.X",
    "X.XXX.X.......X.XXX.X",
    "X.XXX.X.......X.XXX.X",
    "X.....X.......X.....X",
    "XXXXXXX.......XXXXXXX",
    ".....................",
    "...A.....A.....A.....",
    "...AA...AA...........",
    "...A.A.A.A.....A.....",
    "...A..A..A...........",
    "...A.....A.....A.....",
    "...A.....A...........",
    "XXXXXXX........A.....",
    "X.....X..............",
    "X.XXX.X........A.....",
    "X.XXX.X..............",
    "X.XXX.X........A.....",
    "X.....X..............",
    "XXXXXXX........A.....",
};
constexpr int kLogoModules = 21;

void DrawLogo(ui::CFramebuffer& fb, int x0, int y0, int nModule) {
    RECT rcAll{0, 0, fb.m_nWidth, fb.m_nHeight};
    for (int y = 0; y < kLogoModules; ++y)
        for (int x = 0; x < kLogoModules; ++x) {
            char c = kLogo[y][x];
            if (c == '.') continue;
            RECT rc{x0 + x * nModule, y0 + y * nModule, x0 + (x + 1) * nModule, y0 + (y + 1) * nModule};
            fb.Fill(rc, c == 'A' ? kAccent : kNavy, rcAll);
        }
}

void CopyOut(const ui::CFramebuffer& fb, std::uint8_t* pRgb) { std::memcpy(pRgb, fb.m_vRgb.data(), fb.m_vRgb.size()); }

void DrawCentred(ui::CFramebuffer& fb, std::u16string_view str, int y, int nPixels, COLORREF cr, bool bBold) {
    ui::CTextRenderer& font = ui::CTextRenderer::Get();
    int x = (fb.m_nWidth - font.Width(str, nPixels)) / 2;
    RECT rcAll{0, 0, fb.m_nWidth, fb.m_nHeight};
    font.Draw(fb, x, y, str, nPixels, cr, rcAll);
    // A second pass one pixel to the right makes the name heavier.
    if (bBold) font.Draw(fb, x + 1, y, str, nPixels, cr, rcAll);
}

void DrawSplash(std::uint8_t* pRgb, int nWidth, int nHeight) {
    ui::CFramebuffer fb;
    fb.Resize(nWidth, nHeight);
    RECT rcAll{0, 0, nWidth, nHeight};
    fb.Fill(rcAll, kWhite, rcAll);
    constexpr int kModule = 4;
    int nLogo = kLogoModules * kModule;
    DrawLogo(fb, (nWidth - nLogo) / 2, 8, kModule);
    DrawCentred(fb, u"Moxel", 8 + nLogo + 6, 20, kNavy, true);
    DrawCentred(fb, u"Запуск программы...", nHeight - 22, 11, kGrey, false);
    CopyOut(fb, pRgb);
}

void DrawIcon(std::uint8_t* pRgb, int nWidth, int nHeight) {
    ui::CFramebuffer fb;
    fb.Resize(nWidth, nHeight);
    RECT rcAll{0, 0, nWidth, nHeight};
    fb.Fill(rcAll, kWhite, rcAll);
    DrawLogo(fb, (nWidth - kLogoModules) / 2, (nHeight - kLogoModules) / 2, 1);
    CopyOut(fb, pRgb);
}

const BITMAPTEMPLATE s_Splash{160, 173, DrawSplash};
const BITMAPTEMPLATE s_Icon{32, 32, DrawIcon};

}  // namespace

void RegisterBitmapResources(HINSTANCE hInstance) {
    RegisterResource(hInstance, RT_BITMAP, IDB_SPLASH, &s_Splash);
    RegisterResource(hInstance, RT_ICON, IDI_APPLICATION_ICON, &s_Icon);
}
