/*
 * Keeps the stack of open popup menus and paints it. One mutex guards the stack and its owner;
 * changes act on the innermost level at the back, and those made by pushing or closing mark the
 * screen dirty once the lock is released. Opening takes two calls in order: NextPopupLevel, which
 * drops another owner's popups, then PushPopup. Painting works on a copy of the stack, from the
 * outermost level inwards, and each level's highlighted row decides where the next one ends.
 */
#include "platform/ui/Popup.h"

#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <mutex>

namespace ui {

namespace {

constexpr int kPopupPadding = 6;
constexpr int kSeparatorHeight = 5;

// Guards the two variables below. It is not recursive, so no function here may call another one
// that locks it while holding it.
std::mutex s_mutexPopups;
HWND s_hPopupOwner = nullptr;
std::vector<COpenPopup> s_vPopups;

bool Selectable(const CMenuItem& item) { return !(item.m_nFlags & MF_SEPARATOR); }

// Returns -1 for a menu that is empty or holds nothing but separators.
int FirstSelectable(const std::vector<CMenuItem>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (Selectable(v[i])) return static_cast<int>(i);
    return -1;
}

int ItemHeight(const CMenuItem& item) { return Selectable(item) ? MenuLineHeight() + 4 : kSeparatorHeight; }

// The height starts at 2 for the one-pixel border above and below the rows. On a screen 240 wide,
// a level 1 popup 100 wide has its right edge at 240 - 2 - 10 = 228 and its left at 128.
RECT PopupRect(const std::vector<CMenuItem>& v, int nLevel, int nParentBottom) {
    CTextRenderer& font = CTextRenderer::Get();
    int nPixels = SystemFontPixels();
    int nMark = font.Width(u"\u2713 ", nPixels);
    int nArrow = font.Width(u" \u25B8", nPixels);
    int nWidth = 0, nHeight = 2;
    for (const CMenuItem& item : v) {
        nWidth = std::max(nWidth, font.Width(item.m_strText, nPixels));
        nHeight += ItemHeight(item);
    }
    nWidth = std::min(ScreenWidth() - 4, nWidth + nMark + nArrow + 2 * kPopupPadding);
    // Each sub-popup sits a little to the left of its parent, its bottom at the
    // item that opened it, and always inside the screen.
    int nRight = ScreenWidth() - 2 - 10 * nLevel;
    // A popup too wide for its indent starts at 2 instead; the width limit above then still leaves
    // 2 pixels free on the right.
    int nLeft = std::max(2, nRight - nWidth);
    int nBottom = std::min(nParentBottom, ScreenHeight() - SoftKeyBarHeight());
    int nTop = std::max(0, nBottom - nHeight);
    return RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
}

void PaintPopup(const std::vector<CMenuItem>& v, int nSel, const RECT& rcPopup) {
    RECT rcScreen{0, 0, ScreenWidth(), ScreenHeight()};
    HDC hDC = ScreenDC(RECT{0, 0, 0, 0}, rcScreen);
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(0x40, 0x40, 0x40));
    HGDIOBJ hOldPen = SelectObject(hDC, hPen);
    SelectObject(hDC, GetStockObject(WHITE_BRUSH));
    Rectangle(hDC, rcPopup.left, rcPopup.top, rcPopup.right, rcPopup.bottom);
    // The pen must be out of the device context before it is deleted.
    SelectObject(hDC, hOldPen);
    DeleteObject(hPen);
    SetBkMode(hDC, TRANSPARENT);
    CTextRenderer& font = CTextRenderer::Get();
    int nMark = font.Width(u"\u2713 ", SystemFontPixels());
    int y = rcPopup.top + 1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const CMenuItem& item = v[i];
        int h = ItemHeight(item);
        RECT rcItem{rcPopup.left + 1, y, rcPopup.right - 1, y + h};
        y += h;
        if (!Selectable(item)) {
            RECT rcLine{rcItem.left + 4, rcItem.top + h / 2, rcItem.right - 4, rcItem.top + h / 2 + 1};
            FillRect(hDC, &rcLine, GetSysColorBrush(COLOR_GRAYTEXT));
            continue;
        }
        // A selection of -1 matches no row, so nothing is highlighted.
        bool bHot = static_cast<int>(i) == nSel;
        if (bHot) FillRect(hDC, &rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
        bool bGrey = (item.m_nFlags & (MF_GRAYED | MF_DISABLED)) != 0;
        // Grey wins over the highlight colour, so a greyed item still looks grey under the
        // highlight.
        SetTextColor(hDC, GetSysColor(bGrey ? COLOR_GRAYTEXT : bHot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT rcText{rcItem.left + kPopupPadding, rcItem.top, rcItem.right - kPopupPadding, rcItem.bottom};
        if (item.m_nFlags & MF_CHECKED) DrawTextW(hDC, u"\u2713", -1, &rcText, DT_SINGLELINE | DT_VCENTER);
        // Every text moves right by the mark's width, checked or not, so that all texts line up.
        rcText.left += nMark;
        DrawTextW(hDC, item.m_strText.c_str(), -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        if (item.m_hSub) DrawTextW(hDC, u"\u25B8", -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
    ReleaseDC(nullptr, hDC);
}

}  // namespace

// Returns a copy, so the caller can walk the levels without holding the lock.
std::vector<COpenPopup> OpenPopups() {
    std::lock_guard lock(s_mutexPopups);
    return s_vPopups;
}

bool IsPopupOpen() {
    std::lock_guard lock(s_mutexPopups);
    return !s_vPopups.empty();
}

// The size returned is the index that the next pushed popup will have, 0 for the outermost.
std::size_t NextPopupLevel(HWND hOwner) {
    std::lock_guard lock(s_mutexPopups);
    if (!s_vPopups.empty() && HandleKey(s_hPopupOwner) != HandleKey(hOwner)) s_vPopups.clear();
    return s_vPopups.size();
}

void PushPopup(HWND hOwner, HMENU hMenu) {
    int nSel = FirstSelectable(ItemsOf(hMenu));
    {
        std::lock_guard lock(s_mutexPopups);
        s_hPopupOwner = hOwner;
        s_vPopups.push_back(COpenPopup{hMenu, nSel});
    }
    MarkScreenDirty();
}

// The stored index is checked against the menu's items as they are now, since the menu may have
// become shorter after the popup opened. The outputs are written only on success.
bool HighlightedItem(HWND& hOwner, CMenuItem& item) {
    std::lock_guard lock(s_mutexPopups);
    if (s_vPopups.empty()) return false;
    const COpenPopup& level = s_vPopups.back();
    std::vector<CMenuItem> v = ItemsOf(level.m_hMenu);
    if (level.m_nSel < 0 || level.m_nSel >= static_cast<int>(v.size())) return false;
    item = v[static_cast<std::size_t>(level.m_nSel)];
    hOwner = s_hPopupOwner;
    return true;
}

void MoveHighlight(int nDelta) {
    std::lock_guard lock(s_mutexPopups);
    if (s_vPopups.empty()) return;
    COpenPopup& level = s_vPopups.back();
    std::vector<CMenuItem> v = ItemsOf(level.m_hMenu);
    int n = static_cast<int>(v.size());
    if (n == 0) return;
    int nSel = level.m_nSel;
    // The highlight wraps around, skipping separators.
    for (int i = 0; i < n; ++i) {
        // Adding n keeps the remainder from going negative: with 4 items, moving up from 0 gives
        // (0 - 1 + 4) % 4 = 3. The loop takes at most n steps, so it ends even when every item is
        // a separator.
        nSel = ((nSel < 0 ? 0 : nSel) + nDelta + n) % n;
        if (Selectable(v[static_cast<std::size_t>(nSel)])) break;
    }
    level.m_nSel = nSel;
}

void CloseLevel() {
    {
        std::lock_guard lock(s_mutexPopups);
        if (!s_vPopups.empty()) s_vPopups.pop_back();
        if (s_vPopups.empty()) s_hPopupOwner = nullptr;
    }
    MarkScreenDirty();
}

void ClosePopups() {
    {
        std::lock_guard lock(s_mutexPopups);
        if (s_vPopups.empty()) return;
        s_vPopups.clear();
        s_hPopupOwner = nullptr;
    }
    MarkScreenDirty();
}

void ClosePopupsOf(HWND hOwner) {
    bool bClose = false;
    {
        std::lock_guard lock(s_mutexPopups);
        bClose = !s_vPopups.empty() && HandleKey(s_hPopupOwner) == HandleKey(hOwner);
    }
    // ClosePopups takes the mutex itself, so it is called only after the block above has released
    // it.
    if (bClose) ClosePopups();
}

void PaintPopups() {
    std::vector<COpenPopup> vLevels = OpenPopups();
    // The outermost popup asks for the screen's full height; PopupRect lifts it above the soft key
    // bar.
    int nBottom = ScreenHeight();
    for (std::size_t n = 0; n < vLevels.size(); ++n) {
        std::vector<CMenuItem> v = ItemsOf(vLevels[n].m_hMenu);
        RECT rc = PopupRect(v, static_cast<int>(n), nBottom);
        PaintPopup(v, vLevels[n].m_nSel, rc);
        // The next level's bottom lines up with the highlighted item.
        int y = rc.top + 1;
        // Sums the rows up to and including the highlighted one: with the top at 100, rows of 20
        // and selection 2, y is 101 + 60 = 161, the lower edge of the third row.
        for (int i = 0; i <= vLevels[n].m_nSel && i < static_cast<int>(v.size()); ++i)
            y += ItemHeight(v[static_cast<std::size_t>(i)]);
        nBottom = y;
    }
}

}  // namespace ui
