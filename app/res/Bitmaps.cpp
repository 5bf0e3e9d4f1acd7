// The pictures, drawn when first loaded: the splash screen, the icon and the
// calibration's phone and arrows.

#include "app/res/Resource.h"
#include "platform/ui/Font.h"
#include "platform/ui/Resource.h"

#include <algorithm>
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

// The calibration's pictures: a phone seen from the front, and the green
// arrows that show which way to move it.
constexpr COLORREF kBody = RGB(0x2A, 0x2F, 0x3A);
constexpr COLORREF kScreen = RGB(0x9F, 0xC8, 0xE8);
constexpr COLORREF kKey = RGB(0x8A, 0x90, 0x9C);
constexpr COLORREF kArrow = RGB(0x2E, 0xA0, 0x3C);

void FillRect(ui::CFramebuffer& fb, int left, int top, int right, int bottom, COLORREF cr) {
    RECT rcAll{0, 0, fb.m_nWidth, fb.m_nHeight};
    fb.Fill(RECT{left, top, right, bottom}, cr, rcAll);
}

void DrawPhone(std::uint8_t* pRgb, int nWidth, int nHeight) {
    ui::CFramebuffer fb;
    fb.Resize(nWidth, nHeight);
    FillRect(fb, 0, 0, nWidth, nHeight, kWhite);
    // The body with corners cut, so that it reads as rounded.
    constexpr int kCorner = 4;
    FillRect(fb, kCorner, 0, nWidth - kCorner, nHeight, kBody);
    FillRect(fb, 0, kCorner, nWidth, nHeight - kCorner, kBody);
    FillRect(fb, 2, 2, nWidth - 2, nHeight - 2, kBody);
    // Earpiece, screen, the two soft keys and a keypad of four rows of three.
    FillRect(fb, nWidth / 2 - 5, 4, nWidth / 2 + 5, 6, kKey);
    const int nScreenTop = 9, nScreenBottom = nHeight * 45 / 100;
    FillRect(fb, 4, nScreenTop, nWidth - 4, nScreenBottom, kScreen);
    FillRect(fb, 5, nScreenBottom + 3, nWidth / 2 - 3, nScreenBottom + 6, kKey);
    FillRect(fb, nWidth / 2 + 3, nScreenBottom + 3, nWidth - 5, nScreenBottom + 6, kKey);
    const int nKeyW = (nWidth - 14) / 3, nPadTop = nScreenBottom + 10;
    const int nKeyH = std::max(3, (nHeight - 6 - nPadTop) / 4 - 3);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            int x = 5 + col * (nKeyW + 2), y = nPadTop + row * (nKeyH + 3);
            FillRect(fb, x, y, x + nKeyW, y + nKeyH, kKey);
        }
    CopyOut(fb, pRgb);
}

// A thick arrow along its length: a head of nHead pixels at the start, a shaft after.
void DrawArrow(std::uint8_t* pRgb, int nWidth, int nHeight, bool bDown) {
    ui::CFramebuffer fb;
    fb.Resize(nWidth, nHeight);
    FillRect(fb, 0, 0, nWidth, nHeight, kWhite);
    const int nLength = bDown ? nHeight : nWidth, nBreadth = bDown ? nWidth : nHeight;
    const int nHead = nBreadth * 3 / 4;
    for (int t = 0; t < nLength; ++t) {
        // Across the arrow: the head widens from its tip, the shaft is a third as broad.
        int nHalf = t < nHead ? (t * nBreadth / 2) / nHead : nBreadth / 6;
        int nFrom = nBreadth / 2 - nHalf, nTo = nBreadth / 2 + nHalf + 1;
        if (bDown) FillRect(fb, nFrom, nHeight - 1 - t, nTo, nHeight - t, kArrow);
        else FillRect(fb, t, nFrom, t + 1, nTo, kArrow);
    }
    CopyOut(fb, pRgb);
}

void DrawArrowLeft(std::uint8_t* pRgb, int nWidth, int nHeight) { DrawArrow(pRgb, nWidth, nHeight, false); }
void DrawArrowDown(std::uint8_t* pRgb, int nWidth, int nHeight) { DrawArrow(pRgb, nWidth, nHeight, true); }

const BITMAPTEMPLATE s_Splash{160, 173, DrawSplash};
const BITMAPTEMPLATE s_Phone{28, 64, DrawPhone};
const BITMAPTEMPLATE s_ArrowLeft{26, 18, DrawArrowLeft};
const BITMAPTEMPLATE s_ArrowDown{18, 26, DrawArrowDown};
const BITMAPTEMPLATE s_Icon{32, 32, DrawIcon};

}  // namespace

void RegisterBitmapResources(HINSTANCE hInstance) {
    RegisterResource(hInstance, RT_BITMAP, IDB_SPLASH, &s_Splash);
    RegisterResource(hInstance, RT_BITMAP, IDB_PHONE, &s_Phone);
    RegisterResource(hInstance, RT_BITMAP, IDB_ARROW_LEFT, &s_ArrowLeft);
    RegisterResource(hInstance, RT_BITMAP, IDB_ARROW_DOWN, &s_ArrowDown);
    RegisterResource(hInstance, RT_ICON, IDI_APPLICATION_ICON, &s_Icon);
}
