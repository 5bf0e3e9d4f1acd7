// The built-in controls: static text and pictures, push buttons, read-only
// edits (one line or several) and list boxes, owner-drawn or with strings.

#include "platform/ui/BuiltinClasses.h"
#include "platform/ui/DialogInternal.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPaint.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace ui {

namespace {

constexpr COLORREF kBorderColour = RGB(0x80, 0x80, 0x80);
// Space between an edit's border and its text.
constexpr int kEditPadding = 3;
// A button label wider than its button is set smaller, down to this size, before
// it is cut with an ellipsis: two buttons that differ only at their ends ("... SMS",
// "... Email") must stay apart on small screens.
constexpr int kMinButtonTextPixels = 9;
constexpr int kScrollBarWidth = 3;

// What a control's procedure reads of its window, copied out under the lock
// so that it can paint and notify without holding it.
struct CControlState {
    DWORD m_dwStyle = 0;
    int m_nId = 0;
    HWND m_hParent = nullptr;
    HINSTANCE m_hInstance = nullptr;
    std::u16string m_strText;
    bool m_bFocused = false;
    CControlData m_control;  // empty for a list box
};

// Gives an empty state for a window that is gone, which has no parent to notify and no text to
// paint.
CControlState StateOf(HWND hWnd) {
    CLockedWindow p{hWnd};
    if (!p) return {};
    HWND hFocus = p.Table().m_hFocus;
    CControlData* pControl = p.As<CControlData>();
    return CControlState{p->m_dwStyle,    p->m_nId,
                         p->m_hParent,    p->m_hInstance,
                         p->m_strText,    hFocus && HandleKey(hFocus) == HandleKey(hWnd),
                         pControl ? *pControl : CControlData{}};
}

// Changes a window's record, and its part of kind T, under the lock; nothing
// for a window that is gone or of another kind.
template <typename T, typename F>
void Modify(HWND hWnd, F fn) {
    CLockedWindow p{hWnd};
    if (T* pPart = p.As<T>()) fn(*p, *pPart);
}

// The low word of wParam carries the control's id and the high word the code. The message is sent,
// not posted, so the parent has dealt with it on return and may have changed or destroyed this
// control by then.
void Notify(const CControlState& s, HWND hWnd, UINT uCode) {
    if (s.m_hParent) SendMessageW(s.m_hParent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(s.m_nId), uCode),
                                  reinterpret_cast<LPARAM>(hWnd));
}

void DrawBorder(HDC hDC, const RECT& rc, COLORREF cr, HBRUSH hbrFill) {
    HPEN hPen = CreatePen(PS_SOLID, 1, cr);
    HGDIOBJ hOldPen = SelectObject(hDC, hPen);
    HGDIOBJ hOldBrush = SelectObject(hDC, hbrFill);
    Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom);
    // The old brush and pen go back before the pen is deleted, since GDI objects must not be
    // deleted while selected. The fill brush belongs to the caller and is left alone.
    SelectObject(hDC, hOldBrush);
    SelectObject(hDC, hOldPen);
    DeleteObject(hPen);
}

// A thin bar at the right edge shows which part is in view: nVisible of nTotal
// lines or items, from nFirst on.
void DrawScrollBar(HDC hDC, const RECT& rc, int nFirst, int nVisible, int nTotal) {
    int nTrack = rc.bottom - rc.top - 4;
    int nTop = nTrack * nFirst / nTotal;
    int nLength = std::max(4, nTrack * nVisible / nTotal);
    RECT rcBar{rc.right - kScrollBarWidth - 1, rc.top + 2 + nTop, rc.right - 1, rc.top + 2 + nTop + nLength};
    FillRect(hDC, &rcBar, GetSysColorBrush(COLOR_GRAYTEXT));
}

unsigned ImageFromText(const std::u16string& str) {
    // A picture created by hand may name its bitmap as "#132".
    if (str.size() < 2 || str[0] != u'#') return 0;
    unsigned n = 0;
    // Reads at most six digits, so the number cannot overflow, and the result is cut to the 16
    // bits of a resource id. Any other character among them gives 0, meaning no picture.
    for (std::size_t i = 1; i < str.size() && i < 7; ++i) {
        if (str[i] < u'0' || str[i] > u'9') return 0;
        n = n * 10 + (str[i] - u'0');
    }
    return n & 0xFFFF;
}

int LineHeight() { return CTextRenderer::Get().LineHeight(SystemFontPixels()); }

}  // namespace

// Text needs no preparation, but a picture settles its bitmap id and size on creation, so that
// painting only has to load and place it.
LRESULT StaticProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: {
        CControlState s = StateOf(hWnd);
        if ((s.m_dwStyle & SS_TYPEMASK) != SS_BITMAP) return 0;
        // An id already stored in the control wins; the text is consulted only when there is none.
        unsigned nImage = s.m_control.m_nImageId ? s.m_control.m_nImageId : ImageFromText(s.m_strText);
        Modify<CControlData>(hWnd, [&](CWindowData&, CControlData& c) { c.m_nImageId = nImage; });
        SIZE size{};
        // A picture takes the size of its bitmap.
        if (GetBitmapSize(LoadBitmapW(s.m_hInstance, MAKEINTRESOURCEW(nImage)), &size) &&
            !(s.m_dwStyle & SS_CENTERIMAGE))
            Modify<CControlData>(hWnd, [&](CWindowData& d, CControlData&) {
                // The top left corner stays and the other edges move. With SS_CENTERIMAGE the
                // control keeps the size it was given and painting centres the bitmap in it.
                d.m_rc.right = d.m_rc.left + size.cx;
                d.m_rc.bottom = d.m_rc.top + size.cy;
            });
        return 0;
    }
    case WM_PAINT: {
        CControlState s = StateOf(hWnd);
        CWindowPaint paint(hWnd);
        HDC hDC = paint.DC();
        RECT rc = paint.Client();
        if ((s.m_dwStyle & SS_TYPEMASK) == SS_BITMAP) {
            // The same centring serves both cases: a bitmap 60 wide starts at 20 in a control 100
            // wide, and at 0 in a control that took the bitmap's own size.
            HBITMAP hBitmap = LoadBitmapW(s.m_hInstance, MAKEINTRESOURCEW(s.m_control.m_nImageId));
            SIZE size{};
            if (GetBitmapSize(hBitmap, &size))
                DrawBitmap(hDC, (rc.right - size.cx) / 2, (rc.bottom - size.cy) / 2, hBitmap);
        } else {
            SetBkMode(hDC, TRANSPARENT);
            SetTextColor(hDC, GetSysColor((s.m_dwStyle & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
            UINT uAlign = (s.m_dwStyle & SS_TYPEMASK) == SS_CENTER ? DT_CENTER
                          : (s.m_dwStyle & SS_TYPEMASK) == SS_RIGHT ? DT_RIGHT
                                                                    : DT_LEFT;
            DrawTextW(hDC, s.m_strText.c_str(), -1, &rc, DT_WORDBREAK | uAlign);
        }
        return 0;
    }
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

// A smaller font for text wider than nWidth at the system size: the largest in
// which it fits, or else the smallest, whose ellipsis then keeps the most of it.
// Null when the text fits as it is.
HFONT FontToFit(HDC hDC, const std::u16string& strText, int nWidth) {
    // The caller owns the font returned and must delete it after selecting it out again.
    const int nLength = static_cast<int>(strText.size());
    SIZE size{};
    if (!GetTextExtentPoint32W(hDC, strText.c_str(), nLength, &size) || size.cx <= nWidth) return nullptr;
    HFONT hFont = nullptr;
    // From a system size of 12 it tries 11, 10 and 9. When the system size is already at the
    // minimum the loop does not run, and the text keeps the system font.
    for (int nPixels = SystemFontPixels() - 1; nPixels >= kMinButtonTextPixels; --nPixels) {
        if (hFont) DeleteObject(hFont);
        LOGFONTW font{};
        // A negative height asks for the size of the characters themselves, a positive one for
        // that of the whole line cell.
        font.lfHeight = -nPixels;
        hFont = CreateFontIndirectW(&font);
        if (!hFont) return nullptr;
        HGDIOBJ hOld = SelectObject(hDC, hFont);
        const bool bFits = GetTextExtentPoint32W(hDC, strText.c_str(), nLength, &size) && size.cx <= nWidth;
        // Selected out after every try, so that the font can be deleted in the next round or
        // handed over unselected.
        SelectObject(hDC, hOld);
        if (bFits) break;
    }
    return hFont;
}

// Paints itself by focus and state, and turns keys into a click for the parent or a move of the
// dialog's focus.
LRESULT ButtonProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT: {
        CControlState s = StateOf(hWnd);
        bool bDisabled = (s.m_dwStyle & WS_DISABLED) != 0;
        CWindowPaint paint(hWnd);
        HDC hDC = paint.DC();
        RECT rc = paint.Client();
        bool bHot = s.m_bFocused && !bDisabled;
        DrawBorder(hDC, rc, bHot ? GetSysColor(COLOR_HIGHLIGHT) : kBorderColour,
                   GetSysColorBrush(bHot ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, GetSysColor(bDisabled ? COLOR_GRAYTEXT : bHot ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
        // Done before measuring, so that the font is chosen for the width left inside the border,
        // two pixels less on either side.
        InflateRect(&rc, -2, 0);
        HFONT hFont = FontToFit(hDC, s.m_strText, rc.right - rc.left);
        HGDIOBJ hOldFont = hFont ? SelectObject(hDC, hFont) : nullptr;
        DrawTextW(hDC, s.m_strText.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        if (hFont) {
            SelectObject(hDC, hOldFont);
            DeleteObject(hFont);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        CControlState s = StateOf(hWnd);
        if (wParam == VK_RETURN) {
            // A disabled button ignores Enter, but the arrow keys below still lead away from it.
            if (!(s.m_dwStyle & WS_DISABLED)) Notify(s, hWnd, BN_CLICKED);
        } else if (wParam == VK_UP || wParam == VK_LEFT) {
            MoveDialogFocus(hWnd, false);
        } else if (wParam == VK_DOWN || wParam == VK_RIGHT) {
            MoveDialogFocus(hWnd, true);
        }
        return 0;
    }
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

namespace {

// Painting and scrolling both take their lines from here, so they agree on where the text breaks
// and how many lines there are.
std::vector<CTextLine> EditLines(const CControlState& s, const RECT& rcText) {
    UINT uFormat = (s.m_dwStyle & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    return LayoutText(s.m_strText, rcText.right - rcText.left, rcText.bottom - rcText.top, uFormat,
                      SystemFontPixels());
}

// The area left for text. A bordered edit of 100 by 40 with a scroll bar gives 3,3 to 94,37: three
// pixels off each side, then three more on the right for the bar.
RECT EditTextRect(HWND hWnd, DWORD dwStyle) {
    RECT rc;
    GetClientRect(hWnd, &rc);
    int nInset = (dwStyle & WS_BORDER) ? kEditPadding : 1;
    InflateRect(&rc, -nInset, -nInset);
    if (dwStyle & WS_VSCROLL) rc.right -= kScrollBarWidth;
    return rc;
}

// A single-line edit leaves its layout to DrawTextW and ends there; a multi-line one draws its own
// lines, starting at the scroll position.
void PaintEdit(HWND hWnd) {
    CControlState s = StateOf(hWnd);
    CWindowPaint paint(hWnd);
    HDC hDC = paint.DC();
    RECT rc = paint.Client();
    if (s.m_dwStyle & WS_BORDER)
        DrawBorder(hDC, rc, s.m_bFocused ? GetSysColor(COLOR_HIGHLIGHT) : kBorderColour, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, GetSysColor(COLOR_WINDOWTEXT));
    RECT rcText = EditTextRect(hWnd, s.m_dwStyle);
    UINT uAlign = (s.m_dwStyle & ES_CENTER) ? DT_CENTER : (s.m_dwStyle & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    if (!(s.m_dwStyle & ES_MULTILINE)) {
        DrawTextW(hDC, s.m_strText.c_str(), -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | uAlign);
        return;
    }
    std::vector<CTextLine> vLines = EditLines(s, rcText);
    int nLineHeight = LineHeight();
    int y = rcText.top;
    for (std::size_t i = static_cast<std::size_t>(std::max(0, s.m_control.m_nScrollLine)); i < vLines.size(); ++i) {
        if (y + nLineHeight > rcText.bottom) break;
        RECT rcLine{rcText.left, y, rcText.right, y + nLineHeight};
        // DT_NOPREFIX draws an ampersand as itself instead of underlining the character after it.
        DrawTextW(hDC, vLines[i].m_strText.c_str(), -1, &rcLine, DT_SINGLELINE | DT_NOPREFIX | uAlign);
        y += nLineHeight;
    }
    // At least one line counts as visible, even in an edit lower than a line, and the inner limit
    // guards the division.
    int nVisible = std::max(1, (rcText.bottom - rcText.top) / std::max(1, nLineHeight));
    if ((s.m_dwStyle & WS_VSCROLL) && static_cast<int>(vLines.size()) > nVisible) {
        DrawScrollBar(hDC, rc, s.m_control.m_nScrollLine, nVisible, static_cast<int>(vLines.size()));
    }
}

void ScrollEdit(HWND hWnd, bool bDown) {
    CControlState s = StateOf(hWnd);
    if (!(s.m_dwStyle & ES_MULTILINE)) {
        MoveDialogFocus(hWnd, bDown);
        return;
    }
    RECT rcText = EditTextRect(hWnd, s.m_dwStyle);
    int nLines = static_cast<int>(EditLines(s, rcText).size());
    int nVisible = std::max(1, (rcText.bottom - rcText.top) / std::max(1, LineHeight()));
    // The last position that still fills the view: 10 lines with 3 visible give 7, and Down at 7
    // moves the focus on. Text that fits entirely gives 0, so either arrow leaves the edit at
    // once.
    int nMax = std::max(0, nLines - nVisible);
    int nNew = s.m_control.m_nScrollLine + (bDown ? 1 : -1);
    // At either end of its text the edit hands the focus on.
    if (nNew < 0 || nNew > nMax) {
        MoveDialogFocus(hWnd, bDown);
        return;
    }
    Modify<CControlData>(hWnd, [&](CWindowData&, CControlData& c) { c.m_nScrollLine = nNew; });
    InvalidateRect(hWnd, nullptr, TRUE);
}

}  // namespace

// Other keys end here without effect; the edit is read-only, and Up and Down are its only way of
// scrolling or leaving.
LRESULT EditProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT:
        PaintEdit(hWnd);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) ScrollEdit(hWnd, wParam == VK_DOWN);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

namespace {

// A copy of the list's figures for use without the lock. It can be out of date once other code has
// run, so item contents are fetched again by index.
struct CListState {
    int m_nCount = 0;
    int m_nCurSel = -1;
    int m_nTop = 0;
    int m_nItemHeight = 0;
    DWORD m_dwStyle = 0;
};

// Items are a line of text high unless the owner set a height.
int ItemHeight(const CListBoxData& list) { return list.m_nItemHeight > 0 ? list.m_nItemHeight : LineHeight() + 2; }

// A window that is gone or no list box gives a count of 0, which PaintList and MoveSelection treat
// as an empty list.
CListState ListOf(HWND hWnd) {
    CLockedWindow p{hWnd};
    CListBoxData* pList = p.As<CListBoxData>();
    if (!pList) return {};
    return CListState{static_cast<int>(pList->m_vItems.size()), pList->m_nCurSel, pList->m_nTopIndex,
                      ItemHeight(*pList), p->m_dwStyle};
}

// Scrolls the list so that its selection is in view.
void EnsureVisible(CListBoxData& list, const RECT& rc) {
    // With 4 items visible from item 2, selecting item 7 moves the top to 4, so that 7 is the last
    // in view. A selection above the top becomes the top itself, and without a selection the list
    // stays where it is.
    int nVisible = std::max(1, (rc.bottom - rc.top) / std::max(1, ItemHeight(list)));
    if (list.m_nCurSel < 0) return;
    if (list.m_nCurSel < list.m_nTopIndex) list.m_nTopIndex = list.m_nCurSel;
    if (list.m_nCurSel >= list.m_nTopIndex + nVisible) list.m_nTopIndex = list.m_nCurSel - nVisible + 1;
}

// Only an owner-drawn list without LBS_HASSTRINGS keeps no strings; there the lParam of an added
// item is its data, not a pointer to text.
bool StoresStrings(DWORD dwStyle) { return (dwStyle & LBS_HASSTRINGS) || !(dwStyle & LBS_OWNERDRAWFIXED); }

LRESULT InsertItem(CListBoxData& list, DWORD dwStyle, int nIndex, LPARAM lParam) {
    // An index out of range appends, which covers the -1 that LB_INSERTSTRING takes for the end.
    if (nIndex < 0 || nIndex > static_cast<int>(list.m_vItems.size())) nIndex = static_cast<int>(list.m_vItems.size());
    std::u16string strText;
    if (StoresStrings(dwStyle) && lParam) {
        auto psz = reinterpret_cast<LPCWSTR>(lParam);
        // The text is copied, so the sender may free its string once the message returns.
        strText.assign(psz, WideLength(psz));
    }
    // Data and texts sit in two vectors with the same indexes, so every insertion or removal must
    // touch both. An item with text starts with data 0, which LB_SETITEMDATA can change.
    list.m_vItems.insert(list.m_vItems.begin() + nIndex, StoresStrings(dwStyle) ? 0 : lParam);
    list.m_vItemTexts.insert(list.m_vItemTexts.begin() + nIndex, strText);
    // Keeps the same item selected: with item 2 selected, inserting at 2 makes it 3. Having no
    // selection, -1, is below any index and stays.
    if (list.m_nCurSel >= nIndex) ++list.m_nCurSel;
    return nIndex;
}

LRESULT DeleteItem(CListBoxData& list, WPARAM wParam) {
    int nIndex = static_cast<int>(wParam);
    // Compared as the unsigned wParam, so that a negative index turns into a huge one and is
    // refused.
    if (wParam >= list.m_vItems.size()) return LB_ERR;
    list.m_vItems.erase(list.m_vItems.begin() + nIndex);
    list.m_vItemTexts.erase(list.m_vItemTexts.begin() + nIndex);
    // Deleting the selected item leaves none selected; deleting one above it moves the index down
    // with its item.
    if (list.m_nCurSel == nIndex) list.m_nCurSel = -1;
    else if (list.m_nCurSel > nIndex) --list.m_nCurSel;
    // Pulls the top back to the last remaining item if needed. The inner max keeps the upper bound
    // at 0 for an emptied list, as std::clamp must not get a bound below the lower one.
    list.m_nTopIndex = std::clamp(list.m_nTopIndex, 0, std::max(0, static_cast<int>(list.m_vItems.size()) - 1));
    return static_cast<LRESULT>(list.m_vItems.size());
}

// The list-box messages that only read or change the item list.
bool ListMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& nResult) {
    // The lock is held until the return, so no case here may send a message. False means that the
    // window is gone, is no list box or the message is not handled, and nResult is then untouched.
    CLockedWindow p{hWnd};
    CListBoxData* pList = p.As<CListBoxData>();
    if (!pList) return false;
    CListBoxData& d = *pList;
    int nCount = static_cast<int>(d.m_vItems.size());
    bool bValid = wParam < d.m_vItems.size();
    switch (uMsg) {
    case LB_ADDSTRING: nResult = InsertItem(d, p->m_dwStyle, nCount, lParam); break;
    case LB_INSERTSTRING: nResult = InsertItem(d, p->m_dwStyle, static_cast<int>(wParam), lParam); break;
    case LB_DELETESTRING: nResult = DeleteItem(d, wParam); break;
    case LB_RESETCONTENT:
        d.m_vItems.clear();
        d.m_vItemTexts.clear();
        d.m_nCurSel = -1;
        d.m_nTopIndex = 0;
        nResult = 0;
        break;
    case LB_SETCURSEL:
        // An index out of range, such as -1, clears the selection and answers LB_ERR. The parent
        // is not notified, unlike when a key moves the selection.
        d.m_nCurSel = bValid ? static_cast<int>(wParam) : -1;
        EnsureVisible(d, p->m_rc);
        nResult = bValid ? static_cast<LRESULT>(wParam) : LB_ERR;
        break;
    case LB_GETCURSEL: nResult = d.m_nCurSel >= 0 ? d.m_nCurSel : LB_ERR; break;
    case LB_GETCOUNT: nResult = nCount; break;
    case LB_GETTOPINDEX: nResult = d.m_nTopIndex; break;
    case LB_SETTOPINDEX:
        if (!bValid) {
            nResult = LB_ERR;
            break;
        }
        d.m_nTopIndex = static_cast<int>(wParam);
        nResult = 0;
        break;
    case LB_GETITEMDATA: nResult = bValid ? d.m_vItems[wParam] : LB_ERR; break;
    case LB_SETITEMDATA:
        if (!bValid) {
            nResult = LB_ERR;
            break;
        }
        d.m_vItems[wParam] = lParam;
        nResult = 0;
        break;
    case LB_SETITEMHEIGHT: {
        // Item heights are one byte wide on the phone as well.
        constexpr LPARAM kMaxItemHeight = 255;
        // Accepts 1 to 255. A height of 0 would also stand for "not set" in ItemHeight.
        if (lParam <= 0 || lParam > kMaxItemHeight) {
            nResult = LB_ERR;
            break;
        }
        d.m_nItemHeight = static_cast<int>(lParam);
        nResult = 0;
        break;
    }
    case LB_GETITEMHEIGHT: nResult = ItemHeight(d); break;
    default: return false;
    }
    return true;
}

void PaintList(HWND hWnd) {
    // The figures are copied before painting because an owner-drawn list calls its parent for
    // every item, which must happen without the lock.
    CListState s = ListOf(hWnd);
    CControlState c = StateOf(hWnd);
    CWindowPaint paint(hWnd);
    HDC hDC = paint.DC();
    RECT rc = paint.Client();
    if (s.m_dwStyle & WS_BORDER) DrawBorder(hDC, rc, kBorderColour, GetSysColorBrush(COLOR_WINDOW));
    int nVisible = std::max(1, (rc.bottom - rc.top) / std::max(1, s.m_nItemHeight));
    bool bBar = (s.m_dwStyle & WS_VSCROLL) && s.m_nCount > nVisible;
    // Items end one pixel short of the bar, so that a highlighted one does not run under it.
    int nRight = rc.right - (bBar ? kScrollBarWidth + 1 : 0);
    // Unlike an edit, a list also draws an item that is cut off at the bottom. The row height is
    // above zero whenever there are items, so y moves on.
    for (int i = s.m_nTop, y = 0; i < s.m_nCount && y < rc.bottom; ++i, y += s.m_nItemHeight) {
        RECT rcItem{0, y, nRight, y + s.m_nItemHeight};
        bool bSelected = i == s.m_nCurSel;
        if (s.m_dwStyle & LBS_OWNERDRAWFIXED) {
            LRESULT nData = 0;
            // Called directly, since sending the message would go through ListBoxProc, which marks
            // the window for repainting while it is being painted.
            ListMessage(hWnd, LB_GETITEMDATA, static_cast<WPARAM>(i), 0, nData);
            // The structure lives on the stack: the parent may use it while it handles WM_DRAWITEM
            // but must not keep the pointer.
            DRAWITEMSTRUCT dis{ODT_LISTBOX, static_cast<UINT>(c.m_nId), static_cast<UINT>(i), ODA_DRAWENTIRE,
                               (bSelected ? ODS_SELECTED : 0u) | (bSelected && c.m_bFocused ? ODS_FOCUS : 0u),
                               hWnd, hDC, rcItem, static_cast<std::uintptr_t>(nData)};
            if (c.m_hParent) SendMessageW(c.m_hParent, WM_DRAWITEM, static_cast<WPARAM>(c.m_nId),
                                          reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        std::u16string strText;
        // The lock lasts for this statement only, so the text is copied out and drawn without it.
        // The index is checked again because the list may have shrunk since its figures were read.
        if (CLockedWindow p{hWnd}; CListBoxData* pList = p.As<CListBoxData>())
            if (i < static_cast<int>(pList->m_vItemTexts.size())) strText = pList->m_vItemTexts[static_cast<std::size_t>(i)];
        if (bSelected) FillRect(hDC, &rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, GetSysColor(bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT rcText = rcItem;
        InflateRect(&rcText, -3, 0);
        DrawTextW(hDC, strText.c_str(), -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    if (bBar) DrawScrollBar(hDC, rc, s.m_nTop, nVisible, s.m_nCount);
}

void MoveSelection(HWND hWnd, int nDelta) {
    CListState s = ListOf(hWnd);
    // Without a selection, either arrow picks the first item.
    int nNew = s.m_nCurSel < 0 ? 0 : s.m_nCurSel + nDelta;
    // At the ends the selection stays and does not wrap round, and as nothing changed the parent
    // hears nothing.
    if (s.m_nCount == 0 || nNew < 0 || nNew >= s.m_nCount || nNew == s.m_nCurSel) return;
    Modify<CListBoxData>(hWnd, [&](CWindowData& d, CListBoxData& list) {
        list.m_nCurSel = nNew;
        EnsureVisible(list, d.m_rc);
    });
    InvalidateRect(hWnd, nullptr, TRUE);
    // Sent last, with the new selection stored and the lock released, so that a parent asking for
    // LB_GETCURSEL in its handler gets the new index.
    if (s.m_dwStyle & LBS_NOTIFY) Notify(StateOf(hWnd), hWnd, LBN_SELCHANGE);
}

}  // namespace

LRESULT ListBoxProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT nResult = 0;
    // Takes the whole numeric range of list-box messages; those in it that ListMessage does not
    // handle answer LB_ERR and never reach DefWindowProcW.
    if (uMsg >= LB_ADDSTRING && uMsg <= LB_GETITEMHEIGHT) {
        if (!ListMessage(hWnd, uMsg, wParam, lParam, nResult)) return LB_ERR;
        InvalidateRect(hWnd, nullptr, TRUE);
        return nResult;
    }
    switch (uMsg) {
    case WM_PAINT:
        PaintList(hWnd);
        return 0;
    case WM_KEYDOWN:
        // The arrows stay within the list, even at its ends, where a button or an edit would pass
        // the focus on.
        if (wParam == VK_DOWN) MoveSelection(hWnd, 1);
        else if (wParam == VK_UP) MoveSelection(hWnd, -1);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

}  // namespace ui
