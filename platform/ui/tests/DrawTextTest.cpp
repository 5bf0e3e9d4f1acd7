// Text layout and painting into the screen: the DrawTextW flags the program
// uses, with Cyrillic text, checked on the laid-out lines and on real pixels.

#include "platform/ui/Compositor.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks text on three levels: glyph widths straight from the renderer, line breaking through
// LayoutText, and whole frames composed from a real window. A frame test hands a lambda to the
// fixture's Paint, which stores it in s_fnPaint, invalidates the window and composes at once;
// PaintProc runs the lambda between BeginPaint and EndPaint, and the test then reads the returned
// frame's pixels or recorded texts. Expected text sizes are computed with the same renderer, so
// they follow the loaded font instead of being fixed numbers.
constexpr int kPixels = 14;

TEST(FontTest, CyrillicGlyphsHaveTheirOwnShapes) {
    ui::CTextRenderer& font = ui::CTextRenderer::Get();
    ASSERT_TRUE(font.IsLoaded()) << "DejaVu Sans is missing (fonts-dejavu-core)";
    // Letters that a box fallback would draw alike differ in width here.
    EXPECT_NE(font.Width(u"Ш", kPixels), font.Width(u"г", kPixels));
    EXPECT_GT(font.Width(u"Открытие камеры...", kPixels), 0);
    EXPECT_EQ(font.Width(u"", kPixels), 0);
}

// One row of the layout table: the arguments for LayoutText and the lines it must return, in
// order. The rows with height 0 have no DT_END_ELLIPSIS and still expect all their lines, so there
// the height cuts nothing off.
struct LayoutCase {
    const char* pszName;
    std::u16string strText;
    int nWidth;
    int nHeight;
    UINT uFormat;
    std::vector<std::u16string> vExpected;
};

TEST(TextLayoutTest, LinesForTheFlags) {
    ui::CTextRenderer& font = ui::CTextRenderer::Get();
    int nWide = 1000;
    int nLine = font.LineHeight(kPixels);
    // Room for "Далее далее" but not for a third word.
    int nTwoWords = font.Width(u"Далее далее", kPixels) + 1;
    // Exactly three letters wide, with no spare pixel: the long-word row expects "Дал" on its
    // first line, so a line as wide as the rectangle still fits.
    int nNarrow = font.Width(u"Дал", kPixels);
    // "\r\n" counts as one break and a lone "\n" as another, so the first text gives four lines,
    // the second of them empty. DT_SINGLELINE removes the break without putting a space in its
    // place, and a wrap drops the space it happens at.
    const LayoutCase cases[] = {
        {"line breaks", u"Первая\r\n\r\nвторая\nтретья", nWide, 0, 0, {u"Первая", u"", u"вторая", u"третья"}},
        {"single line drops breaks", u"Один\r\nдва", nWide, 0, DT_SINGLELINE, {u"Одиндва"}},
        {"wraps at spaces", u"Далее далее далее", nTwoWords, 0, DT_WORDBREAK, {u"Далее далее", u"далее"}},
        {"no wrap without the flag", u"Далее далее далее", nTwoWords, 0, 0, {u"Далее далее далее"}},
        {"long word breaks between letters", u"Далее", nNarrow, 0, DT_WORDBREAK, {u"Дал", u"ее"}},
        {"short text keeps no ellipsis", u"Да", nWide, nLine, DT_END_ELLIPSIS | DT_SINGLELINE, {u"Да"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<ui::CTextLine> v = ui::LayoutText(c.strText, c.nWidth, c.nHeight, c.uFormat, kPixels);
        // Must stop the test on a mismatch, because the loop below indexes vExpected by the
        // positions of v.
        ASSERT_EQ(v.size(), c.vExpected.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_TRUE(v[i].m_strText == c.vExpected[i]) << i;
            // Only wrapped lines are bound by the width: without the flag, the three-word row is
            // expected to overrun its two-word rectangle.
            if (c.uFormat & DT_WORDBREAK) {
                EXPECT_LE(v[i].m_nWidth, c.nWidth);
            }
        }
    }
    // Text that needs more lines than the rectangle holds ends in an ellipsis
    // on the last line that fits.
    std::vector<ui::CTextLine> v =
        ui::LayoutText(u"Далее далее далее", nTwoWords, nLine, DT_WORDBREAK | DT_END_ELLIPSIS, kPixels);
    ASSERT_EQ(v.size(), 1u);
    // With 0 as the last position to search from, rfind can match only at the start, which makes
    // this a prefix test.
    EXPECT_EQ(v[0].m_strText.rfind(u"Далее", 0), 0u);
    EXPECT_EQ(v[0].m_strText.back(), u'\u2026');
    EXPECT_LE(v[0].m_nWidth, nTwoWords);
}

// A window whose WM_PAINT runs a test's drawing.
std::function<void(HWND, HDC)> s_fnPaint;

// Calls BeginPaint and EndPaint even when no drawing is set. The check on s_fnPaint is needed
// because calling an empty std::function throws.
LRESULT PaintProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg != WM_PAINT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(hWnd, &ps);
    if (s_fnPaint) s_fnPaint(hWnd, hDC);
    EndPaint(hWnd, &ps);
    return 0;
}

// Gives each test a fresh visible window on a black background, which LitBox relies on to tell
// drawn pixels from untouched ones.
class DrawTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture is built anew for each test, but a window class name can be registered only
        // once, so the static runs the registration for the first test and keeps its result for
        // the later ones.
        static bool s_bRegistered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = PaintProc;
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            wc.lpszClassName = u"DrawTextTestWindow";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(s_bRegistered);
        m_hWnd = CreateWindowExW(0, u"DrawTextTestWindow", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
    }
    void TearDown() override {
        // The stored lambda may hold references to locals of the test body, which are gone by now,
        // so it is dropped before anything can paint again.
        s_fnPaint = nullptr;
        DestroyWindow(m_hWnd);
    }

    // Composes synchronously, so whatever fn writes through its captures is ready when this
    // returns. fn stays installed until the next Paint, a reset of s_fnPaint or TearDown.
    ui::CScreenFrame Paint(std::function<void(HWND, HDC)> fn) {
        s_fnPaint = std::move(fn);
        InvalidateRect(m_hWnd, nullptr, TRUE);
        ui::ComposeScreenNow();
        return ui::LatestFrame();
    }

    // The bounding box of the pixels brighter than the black background.
    static RECT LitBox(const ui::CScreenFrame& frame) {
        // Starts inside out, so a frame with no lit pixel returns left > right. Right and bottom
        // are exclusive: a single lit pixel at (3, 4) gives {3, 4, 4, 5}.
        RECT rc{frame.m_nWidth, frame.m_nHeight, 0, 0};
        // Pixels are three bytes each in rows without padding, and only the first byte, red, is
        // compared. That is enough for the white text drawn here.
        for (int y = 0; y < frame.m_nHeight; ++y)
            for (int x = 0; x < frame.m_nWidth; ++x)
                if (frame.m_vRgb[(static_cast<std::size_t>(y) * frame.m_nWidth + x) * 3] > 128) {
                    rc.left = std::min<LONG>(rc.left, x);
                    rc.top = std::min<LONG>(rc.top, y);
                    rc.right = std::max<LONG>(rc.right, x + 1);
                    rc.bottom = std::max<LONG>(rc.bottom, y + 1);
                }
        return rc;
    }

    HWND m_hWnd = nullptr;
};

TEST_F(DrawTextTest, CentredStatusLineSitsInTheMiddleOfTheScreen) {
    ui::CScreenFrame frame = Paint([](HWND hWnd, HDC hDC) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, RGB(255, 255, 255));
        DrawTextW(hDC, u"Открытие камеры...", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    });
    RECT rcLit = LitBox(frame);
    // Has to come first and be fatal: the box of an empty frame is {width, height, 0, 0}, whose
    // middle is exactly the middle of the screen, so the checks below would pass with nothing
    // drawn.
    ASSERT_LT(rcLit.left, rcLit.right) << "nothing was drawn";
    // Centred within a couple of pixels (glyph side bearings differ).
    EXPECT_NEAR((rcLit.left + rcLit.right) / 2, frame.m_nWidth / 2, 3);
    EXPECT_NEAR((rcLit.top + rcLit.bottom) / 2, frame.m_nHeight / 2, 4);
    ASSERT_EQ(frame.m_vTexts.size(), 1u);
    EXPECT_TRUE(frame.m_vTexts[0].m_strText == u"Открытие камеры...");
}

TEST_F(DrawTextTest, CalcRectMeasuresWithoutDrawingAndClipKeepsTextInside) {
    int nLine = ui::CTextRenderer::Get().LineHeight(ui::SystemFontPixels());
    // Empty but away from the origin, so the checks can tell that measuring keeps left and top and
    // moves only right and bottom.
    RECT rcMeasured{5, 7, 5, 7};
    ui::CScreenFrame frame = Paint([&](HWND, HDC hDC) {
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, RGB(255, 255, 255));
        DrawTextW(hDC, u"Одна\r\nДве строки", -1, &rcMeasured, DT_CALCRECT | DT_NOCLIP | DT_CENTER);
        RECT rcClip{0, 0, 20, 8};
        DrawTextW(hDC, u"Широкий текст", -1, &rcClip, DT_SINGLELINE);
    });
    EXPECT_EQ(rcMeasured.left, 5);
    EXPECT_EQ(rcMeasured.top, 7);
    EXPECT_EQ(rcMeasured.bottom, 7 + 2 * nLine);
    // The width is that of the longer line, and DT_CENTER does not shift the measured rectangle.
    EXPECT_EQ(rcMeasured.right - rcMeasured.left,
              ui::CTextRenderer::Get().Width(u"Две строки", ui::SystemFontPixels()));
    RECT rcLit = LitBox(frame);
    // These bounds also catch the measuring call if it paints: its two lines would start at y 7
    // and run well below 8.
    EXPECT_LE(rcLit.right, 20);
    EXPECT_LE(rcLit.bottom, 8);
}

TEST_F(DrawTextTest, SelectedFontSetsTheTextSize) {
    const int nSystem = ui::SystemFontPixels();
    const std::u16string strText = u"Отпр. по Email";
    LOGFONTW small{};
    // A negative height asks for the character size itself, not the cell height, so this font must
    // measure like the renderer at nSystem - 3.
    small.lfHeight = -(nSystem - 3);
    HFONT hSmall = CreateFontIndirectW(&small);
    ASSERT_NE(hSmall, nullptr);
    LOGFONTW huge{};
    // One past the limit must give no font at all rather than one clamped to the largest size.
    huge.lfHeight = kMaxFontPixels + 1;
    EXPECT_EQ(CreateFontIndirectW(&huge), nullptr);
    SIZE sizeSystem{}, sizeSmall{};
    RECT rcSmall{0, 0, 0, 0};
    Paint([&](HWND, HDC hDC) {
        GetTextExtentPoint32W(hDC, strText.c_str(), static_cast<int>(strText.size()), &sizeSystem);
        HGDIOBJ hOld = SelectObject(hDC, hSmall);
        GetTextExtentPoint32W(hDC, strText.c_str(), static_cast<int>(strText.size()), &sizeSmall);
        DrawTextW(hDC, strText.c_str(), -1, &rcSmall, DT_CALCRECT | DT_SINGLELINE);
        // The old font goes back before the paint ends, so hSmall is no longer selected when it is
        // deleted below.
        SelectObject(hDC, hOld);
    });
    ui::CTextRenderer& font = ui::CTextRenderer::Get();
    EXPECT_EQ(sizeSystem.cx, font.Width(strText, nSystem));
    EXPECT_EQ(sizeSmall.cx, font.Width(strText, nSystem - 3));
    EXPECT_LT(sizeSmall.cy, sizeSystem.cy);
    EXPECT_EQ(rcSmall.right, sizeSmall.cx);
    EXPECT_TRUE(DeleteObject(hSmall));
}

TEST_F(DrawTextTest, ButtonLabelTooWideIsSetSmallerAndKeptWhole) {
    const int nSystem = ui::SystemFontPixels();
    ui::CTextRenderer& font = ui::CTextRenderer::Get();
    const std::u16string strLabel = u"Отпр. по Email";
    // Narrower than the label at the system size, wide enough at a smaller one.
    const int nButton = font.Width(strLabel, nSystem) * 9 / 10;
    HWND hButton = CreateWindowExW(0, u"BUTTON", strLabel.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, nButton, 30, m_hWnd,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(hButton, nullptr);
    // The parent draws nothing, so the label in this frame comes from the button's own painting.
    // The frame is held by value and outlives the button.
    ui::CScreenFrame frame = Paint([](HWND, HDC) {});
    DestroyWindow(hButton);
    const ui::CPaintedText* pLabel = nullptr;
    for (const ui::CPaintedText& text : frame.m_vTexts)
        if (text.m_strText == strLabel) pLabel = &text;
    ASSERT_NE(pLabel, nullptr);
    const int nDrawn = pLabel->m_rc.right - pLabel->m_rc.left;
    EXPECT_LE(nDrawn, nButton);
    // Whole: the drawn line is the label's width at some smaller size, not a cut
    // one with an ellipsis at the system size.
    bool bWhole = false;
    // Starts one below the system size, since a label drawn at that size would not have fitted the
    // button.
    for (int nPixels = nSystem - 1; nPixels > 0; --nPixels) bWhole = bWhole || font.Width(strLabel, nPixels) == nDrawn;
    EXPECT_TRUE(bWhole) << nDrawn;
    EXPECT_LT(pLabel->m_rc.bottom - pLabel->m_rc.top, font.LineHeight(nSystem));
}

TEST_F(DrawTextTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    ui::CScreenFrame frame = Paint([](HWND, HDC hDC) {
        HBRUSH hbr = CreateSolidBrush(RGB(0, 0, 200));
        HGDIOBJ hOld = SelectObject(hDC, hbr);
        SelectObject(hDC, GetStockObject(WHITE_PEN));
        // Covers x 10 to 19 and y 10 to 20, so (19, 20) is the last corner of the outline and (20,
        // 15) and (15, 21) lie just outside.
        Rectangle(hDC, 10, 10, 20, 21);
        // The brush has to be deselected before it can be deleted.
        SelectObject(hDC, hOld);
        DeleteObject(hbr);
    });
    auto Pixel = [&](int x, int y) {
        const std::uint8_t* p = &frame.m_vRgb[(static_cast<std::size_t>(y) * frame.m_nWidth + x) * 3];
        return RGB(p[0], p[1], p[2]);
    };
    EXPECT_EQ(Pixel(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(19, 20), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(15, 15), RGB(0, 0, 200));
    EXPECT_EQ(Pixel(20, 15), RGB(0, 0, 0));  // the right edge is excluded
    EXPECT_EQ(Pixel(15, 21), RGB(0, 0, 0));
}

TEST_F(DrawTextTest, BeginPaintOutsideThePaintPassDrawsNothingButAsksForARedraw) {
    ui::CScreenFrame before = Paint([](HWND, HDC) {});
    // With no drawing installed, the next compose adds no text of its own, so any text in that
    // frame could only come from the call below.
    s_fnPaint = nullptr;
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(m_hWnd, &ps);
    RECT rc{0, 0, 100, 100};
    SetTextColor(hDC, RGB(255, 255, 255));
    // The call still reports a text height, although nothing reaches the screen.
    EXPECT_GT(DrawTextW(hDC, u"Мимо", -1, &rc, 0), 0);
    EndPaint(m_hWnd, &ps);
    EXPECT_TRUE(ui::ComposeScreenIfDirty());
    ui::CScreenFrame after = ui::LatestFrame();
    EXPECT_GT(after.m_nSerial, before.m_nSerial);
    EXPECT_TRUE(after.m_vTexts.empty());
}

}  // namespace
