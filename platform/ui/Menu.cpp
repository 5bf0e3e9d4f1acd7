#include "platform/ui/Menu.h"

#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPaint.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

using namespace ui;

namespace {

constexpr UINT kNoItem = 0xFFFFFFFF;
// Nesting deeper than this in a menu resource is refused.
constexpr int kMaxMenuDepth = 8;

struct CMenuItem {
    std::u16string m_strText;
    UINT m_nId = 0;
    UINT m_nFlags = 0;
    HMENU m_hSub = nullptr;
};

struct CMenuTable {
    std::recursive_mutex m_cs;
    std::map<std::uintptr_t, std::vector<CMenuItem>> m_mapMenus;
    std::uintptr_t m_nNext = 1;
};

CMenuTable& Menus() {
    static CMenuTable s_Table;
    return s_Table;
}

std::uintptr_t MenuKey(HMENU h) { return reinterpret_cast<std::uintptr_t>(h); }

// Requires the menu table's lock. Null for a destroyed or unknown menu.
std::vector<CMenuItem>* FindMenu(HMENU h) {
    auto& m = Menus().m_mapMenus;
    auto it = m.find(MenuKey(h));
    return it == m.end() ? nullptr : &it->second;
}

// Finds an item by command (searching sub-popups) or by position.
CMenuItem* FindItem(HMENU hMenu, UINT uId, UINT uFlags, int nDepth = 0) {
    std::vector<CMenuItem>* pItems = FindMenu(hMenu);
    if (!pItems || nDepth > kMaxMenuDepth) return nullptr;
    if (uFlags & MF_BYPOSITION) return uId < pItems->size() ? &(*pItems)[uId] : nullptr;
    for (CMenuItem& item : *pItems) {
        if (!(item.m_nFlags & (MF_POPUP | MF_SEPARATOR)) && item.m_nId == uId) return &item;
        if (item.m_hSub)
            if (CMenuItem* p = FindItem(item.m_hSub, uId, uFlags, nDepth + 1)) return p;
    }
    return nullptr;
}

// Takes the menu table's lock and looks one menu up, as CLockedWindow does for
// windows.
class CLockedMenu {
public:
    explicit CLockedMenu(HMENU hMenu) : m_lock(Menus().m_cs), m_hMenu(hMenu), m_pItems(FindMenu(hMenu)) {}

    explicit operator bool() const { return m_pItems != nullptr; }
    std::vector<CMenuItem>* operator->() const { return m_pItems; }
    std::vector<CMenuItem>& operator*() const { return *m_pItems; }
    // The item at a position; null outside the menu.
    CMenuItem* At(int nPos) const {
        if (!m_pItems || nPos < 0 || nPos >= static_cast<int>(m_pItems->size())) return nullptr;
        return &(*m_pItems)[static_cast<std::size_t>(nPos)];
    }
    // The item by command (MF_BYCOMMAND, sub-popups too) or position (MF_BYPOSITION).
    CMenuItem* Item(UINT uId, UINT uFlags) const { return FindItem(m_hMenu, uId, uFlags); }

private:
    std::lock_guard<std::recursive_mutex> m_lock;
    HMENU m_hMenu;
    std::vector<CMenuItem>* m_pItems;
};

HMENU BuildMenu(const MENUITEMTEMPLATEW* pItems, int nItems, int nDepth) {
    if (nDepth > kMaxMenuDepth || nItems < 0 || (nItems > 0 && !pItems)) return nullptr;
    std::vector<CMenuItem> vItems;
    for (int i = 0; i < nItems; ++i) {
        const MENUITEMTEMPLATEW& t = pItems[i];
        CMenuItem item;
        item.m_nFlags = t.nFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
        item.m_nId = t.nId;
        if (t.pszText) item.m_strText.assign(t.pszText, WideLength(t.pszText));
        if (t.nFlags & MF_POPUP) {
            item.m_hSub = BuildMenu(t.pSub, t.nSub, nDepth + 1);
            if (!item.m_hSub) return nullptr;
        }
        vItems.push_back(std::move(item));
    }
    CMenuTable& table = Menus();
    std::lock_guard lock(table.m_cs);
    std::uintptr_t nKey = table.m_nNext++;
    table.m_mapMenus[nKey] = std::move(vItems);
    return reinterpret_cast<HMENU>(nKey);
}

// The popups currently open; touched on the screen's thread, read by others.
struct CPopupLevel {
    HMENU m_hMenu;
    int m_nSel;
};

std::mutex s_mutexPopups;
HWND s_hPopupOwner = nullptr;
std::vector<CPopupLevel> s_vPopups;

std::vector<CMenuItem> ItemsOf(HMENU hMenu) {
    CLockedMenu pMenu{hMenu};
    return pMenu ? *pMenu : std::vector<CMenuItem>();
}

bool Selectable(const CMenuItem& item) { return !(item.m_nFlags & MF_SEPARATOR); }

int FirstSelectable(const std::vector<CMenuItem>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (Selectable(v[i])) return static_cast<int>(i);
    return -1;
}

int LineHeight() { return CTextRenderer::Get().LineHeight(SystemFontPixels()); }

}  // namespace

HMENU LoadMenuIndirectW(const MENUTEMPLATEW* pTemplate) {
    return pTemplate ? BuildMenu(pTemplate->pItems, pTemplate->nItems, 0) : nullptr;
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR pszName) {
    HRSRC hRes = FindResourceW(hInstance, pszName, RT_MENU);
    if (!hRes) return nullptr;
    return LoadMenuIndirectW(static_cast<const MENUTEMPLATEW*>(LockResource(LoadResource(hInstance, hRes))));
}

BOOL DestroyMenu(HMENU hMenu) {
    std::vector<HMENU> vSubs;
    {
        CLockedMenu pMenu{hMenu};
        if (!pMenu) return FALSE;
        for (const CMenuItem& item : *pMenu)
            if (item.m_hSub) vSubs.push_back(item.m_hSub);
        Menus().m_mapMenus.erase(MenuKey(hMenu));
    }
    for (HMENU h : vSubs) DestroyMenu(h);
    return TRUE;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    CLockedMenu pMenu{hMenu};
    CMenuItem* pItem = pMenu.At(nPos);
    return pItem ? pItem->m_hSub : nullptr;
}

int GetMenuItemCount(HMENU hMenu) {
    CLockedMenu pMenu{hMenu};
    return pMenu ? static_cast<int>(pMenu->size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    CLockedMenu pMenu{hMenu};
    CMenuItem* pItem = pMenu.At(nPos);
    if (!pItem) return kNoItem;
    return pItem->m_hSub ? kNoItem : pItem->m_nId;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uId, UINT uCheck) {
    CLockedMenu pMenu{hMenu};
    CMenuItem* p = pMenu.Item(uId, uCheck);
    if (!p) return kNoItem;
    DWORD dwOld = p->m_nFlags & MF_CHECKED;
    p->m_nFlags = (p->m_nFlags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    MarkScreenDirty();
    return dwOld;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uId, UINT uEnable) {
    CLockedMenu pMenu{hMenu};
    CMenuItem* p = pMenu.Item(uId, uEnable);
    if (!p) return static_cast<BOOL>(kNoItem);
    UINT nOld = p->m_nFlags & (MF_GRAYED | MF_DISABLED);
    p->m_nFlags = (p->m_nFlags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    MarkScreenDirty();
    return static_cast<BOOL>(nOld);
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    CLockedMenu pMenu{hMenu};
    CMenuItem* p = pMenu.Item(uId, uFlags);
    return p ? p->m_nFlags : kNoItem;
}

int GetMenuStringW(HMENU hMenu, UINT uId, LPWSTR pszBuffer, int nMax, UINT uFlags) {
    CLockedMenu pMenu{hMenu};
    CMenuItem* p = pMenu.Item(uId, uFlags);
    if (!p) return 0;
    if (!pszBuffer || nMax <= 0) return static_cast<int>(p->m_strText.size());
    return CopyToBuffer(p->m_strText, pszBuffer, nMax);
}

std::vector<COpenPopup> OpenPopups() {
    std::lock_guard lock(s_mutexPopups);
    std::vector<COpenPopup> v;
    for (const CPopupLevel& level : s_vPopups) v.push_back(COpenPopup{level.m_hMenu, level.m_nSel});
    return v;
}

namespace ui {

bool IsPopupOpen() {
    std::lock_guard lock(s_mutexPopups);
    return !s_vPopups.empty();
}

void OpenPopup(HWND hOwner, HMENU hMenu) {
    std::size_t nLevel = 0;
    {
        std::lock_guard lock(s_mutexPopups);
        if (!s_vPopups.empty() && HandleKey(s_hPopupOwner) != HandleKey(hOwner)) s_vPopups.clear();
        nLevel = s_vPopups.size();
    }
    // The owner sets check and grey states before the popup shows.
    SendMessageW(hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), static_cast<LPARAM>(nLevel));
    int nSel = FirstSelectable(ItemsOf(hMenu));
    {
        std::lock_guard lock(s_mutexPopups);
        s_hPopupOwner = hOwner;
        s_vPopups.push_back(CPopupLevel{hMenu, nSel});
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
    if (bClose) ClosePopups();
}

namespace {

void MoveHighlight(int nDelta) {
    std::lock_guard lock(s_mutexPopups);
    if (s_vPopups.empty()) return;
    CPopupLevel& level = s_vPopups.back();
    std::vector<CMenuItem> v = ItemsOf(level.m_hMenu);
    int n = static_cast<int>(v.size());
    if (n == 0) return;
    int nSel = level.m_nSel;
    // The highlight wraps around, skipping separators.
    for (int i = 0; i < n; ++i) {
        nSel = ((nSel < 0 ? 0 : nSel) + nDelta + n) % n;
        if (Selectable(v[static_cast<std::size_t>(nSel)])) break;
    }
    level.m_nSel = nSel;
}

void ChooseHighlighted(bool bOpenOnly) {
    HWND hOwner = nullptr;
    CMenuItem item;
    {
        std::lock_guard lock(s_mutexPopups);
        if (s_vPopups.empty()) return;
        const CPopupLevel& level = s_vPopups.back();
        std::vector<CMenuItem> v = ItemsOf(level.m_hMenu);
        if (level.m_nSel < 0 || level.m_nSel >= static_cast<int>(v.size())) return;
        item = v[static_cast<std::size_t>(level.m_nSel)];
        hOwner = s_hPopupOwner;
    }
    if (item.m_nFlags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
    if (item.m_hSub) {
        OpenPopup(hOwner, item.m_hSub);
        return;
    }
    if (bOpenOnly) return;
    ClosePopups();
    PostMessageW(hOwner, WM_COMMAND, MAKEWPARAM(item.m_nId, 0), 0);
}

void CloseLevel() {
    {
        std::lock_guard lock(s_mutexPopups);
        if (!s_vPopups.empty()) s_vPopups.pop_back();
        if (s_vPopups.empty()) s_hPopupOwner = nullptr;
    }
    MarkScreenDirty();
}

}  // namespace

void HandlePopupKey(UINT uVk) {
    switch (uVk) {
    case VK_UP: MoveHighlight(-1); break;
    case VK_DOWN: MoveHighlight(1); break;
    case VK_RETURN:
    case VK_TSOFT1: ChooseHighlighted(false); break;
    case VK_RIGHT: ChooseHighlighted(true); break;
    case VK_LEFT:
    case VK_TBACK: CloseLevel(); break;
    case VK_TSOFT2: ClosePopups(); break;
    default: break;
    }
    MarkScreenDirty();
}

int SoftKeyBarHeight() {
    // A line of text with room above and below, as the phone's bar has.
    constexpr int kBarPadding = 8;
    return LineHeight() + kBarPadding;
}

namespace {

constexpr int kPopupPadding = 6;
constexpr int kSeparatorHeight = 5;

int ItemHeight(const CMenuItem& item) { return Selectable(item) ? LineHeight() + 4 : kSeparatorHeight; }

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
        bool bHot = static_cast<int>(i) == nSel;
        if (bHot) FillRect(hDC, &rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
        bool bGrey = (item.m_nFlags & (MF_GRAYED | MF_DISABLED)) != 0;
        SetTextColor(hDC, GetSysColor(bGrey ? COLOR_GRAYTEXT : bHot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT rcText{rcItem.left + kPopupPadding, rcItem.top, rcItem.right - kPopupPadding, rcItem.bottom};
        if (item.m_nFlags & MF_CHECKED) DrawTextW(hDC, u"\u2713", -1, &rcText, DT_SINGLELINE | DT_VCENTER);
        rcText.left += nMark;
        DrawTextW(hDC, item.m_strText.c_str(), -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        if (item.m_hSub) DrawTextW(hDC, u"\u25B8", -1, &rcText, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    }
    ReleaseDC(nullptr, hDC);
}

}  // namespace

void PaintPopups() {
    std::vector<CPopupLevel> vLevels;
    {
        std::lock_guard lock(s_mutexPopups);
        vLevels = s_vPopups;
    }
    int nBottom = ScreenHeight();
    for (std::size_t n = 0; n < vLevels.size(); ++n) {
        std::vector<CMenuItem> v = ItemsOf(vLevels[n].m_hMenu);
        RECT rc = PopupRect(v, static_cast<int>(n), nBottom);
        PaintPopup(v, vLevels[n].m_nSel, rc);
        // The next level's bottom lines up with the highlighted item.
        int y = rc.top + 1;
        for (int i = 0; i <= vLevels[n].m_nSel && i < static_cast<int>(v.size()); ++i)
            y += ItemHeight(v[static_cast<std::size_t>(i)]);
        nBottom = y;
    }
}

HWND VisibleBarOf(HWND hOwner) {
    if (!hOwner) return nullptr;
    CTableLock lock;
    HWND hFound = nullptr;
    for (HWND h : lock.Table().BarsOf(hOwner))
        if (lock.Find(h)->m_dwStyle & WS_VISIBLE) hFound = h;
    return hFound;
}

void PressSoftKey(HWND hBar, int nKey) {
    HWND hOwner = GetWindow(hBar, GW_OWNER);
    HMENU hMenu = GetMenuBarMenu(hBar);
    std::vector<CMenuItem> v = ItemsOf(hMenu);
    if (nKey < 0 || nKey >= static_cast<int>(v.size()) || !hOwner) return;
    const CMenuItem& item = v[static_cast<std::size_t>(nKey)];
    if (item.m_nFlags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
    if (item.m_hSub)
        OpenPopup(hOwner, item.m_hSub);
    else
        PostMessageW(hOwner, WM_COMMAND, MAKEWPARAM(item.m_nId, 0), reinterpret_cast<LPARAM>(hBar));
}

LRESULT MenuBarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT: {
        CWindowPaint paint(hWnd);
        HDC hDC = paint.DC();
        RECT rc = paint.Client();
        HBRUSH hbr = CreateSolidBrush(RGB(0x22, 0x3A, 0x66));
        FillRect(hDC, &rc, hbr);
        DeleteObject(hbr);
        SetBkMode(hDC, TRANSPARENT);
        std::vector<CMenuItem> v = ItemsOf(GetMenuBarMenu(hWnd));
        RECT rcText = rc;
        InflateRect(&rcText, -6, 0);
        // Each label has half the bar; a long one ends with an ellipsis.
        int nMiddle = (rcText.left + rcText.right) / 2;
        for (std::size_t i = 0; i < v.size() && i < 2; ++i) {
            bool bGrey = (v[i].m_nFlags & (MF_GRAYED | MF_DISABLED)) != 0;
            SetTextColor(hDC, bGrey ? RGB(0x90, 0x90, 0x90) : RGB(255, 255, 255));
            RECT rcLabel = i == 0 ? RECT{rcText.left, rcText.top, nMiddle - 2, rcText.bottom}
                                  : RECT{nMiddle + 2, rcText.top, rcText.right, rcText.bottom};
            DrawTextW(hDC, v[i].m_strText.c_str(), -1, &rcLabel,
                      DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (i == 0 ? DT_LEFT : DT_RIGHT));
        }
        return 0;
    }
    case WM_DESTROY:
        DestroyMenu(GetMenuBarMenu(hWnd));
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

// Creates a soft-key bar window for an owner, showing hMenu (which it then owns).
HWND CreateSoftKeyBar(HWND hOwner, HMENU hMenu, bool bVisible) {
    RegisterBuiltinClasses();
    int nHeight = SoftKeyBarHeight();
    HWND hBar = CreateWindowRecord(u"MENU_WORKER", 0, nullptr, bVisible ? WS_VISIBLE : 0, 0,
                                   ScreenHeight() - nHeight, ScreenWidth(), nHeight, hOwner, 0, nullptr);
    if (!hBar) {
        DestroyMenu(hMenu);
        return nullptr;
    }
    if (CLockedWindow p{hBar}; CMenuBarData* pBar = p.As<CMenuBarData>()) pBar->m_hMenu = hMenu;
    FinishCreate(hBar);
    return hBar;
}

}  // namespace ui

HMENU GetMenuBarMenu(HWND hBar) {
    CLockedWindow p{hBar};
    CMenuBarData* pBar = p.As<CMenuBarData>();
    return pBar ? pBar->m_hMenu : nullptr;
}

namespace {
std::atomic<DWORD> s_dwFullScreen{0};
}

BOOL SHInitExtraControls() {
    RegisterBuiltinClasses();
    return TRUE;
}

BOOL SHFullScreen(HWND hWnd, DWORD dwState) {
    if (!IsWindow(hWnd)) return FALSE;
    s_dwFullScreen = dwState;
    return TRUE;
}

DWORD LastFullScreenFlags() { return s_dwFullScreen.load(); }

BOOL SHInitDialog(SHINITDLGINFO* pInfo) {
    if (!pInfo || !IsWindow(pInfo->hDlg)) return FALSE;
    if ((pInfo->dwMask & SHIDIM_FLAGS) && (pInfo->dwFlags & SHIDIF_SIZEDLGFULLSCREEN))
        MoveWindow(pInfo->hDlg, 0, 0, ScreenWidth(), ScreenHeight(), TRUE);
    return TRUE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* pInfo) {
    if (!pInfo) return FALSE;
    pInfo->hwndMB = nullptr;
    if (!IsWindow(pInfo->hwndParent)) return FALSE;
    HMENU hMenu = nullptr;
    if (pInfo->dwFlags & SHCMBF_EMPTYBAR) {
        static const MENUTEMPLATEW s_Empty{nullptr, 0};
        hMenu = LoadMenuIndirectW(&s_Empty);
    } else if (pInfo->dwFlags & SHCMBF_HMENU) {
        hMenu = LoadMenuW(pInfo->hInstRes, MAKEINTRESOURCEW(pInfo->nToolBarId));
    }
    if (!hMenu) return FALSE;
    pInfo->hwndMB = CreateSoftKeyBar(pInfo->hwndParent, hMenu, !(pInfo->dwFlags & SHCMBF_HIDDEN));
    return pInfo->hwndMB ? TRUE : FALSE;
}

HWND SHFindMenuBar(HWND hWnd) {
    if (HWND hBar = VisibleBarOf(hWnd)) return hBar;
    CTableLock lock;
    std::vector<HWND> vBars = lock.Table().BarsOf(hWnd);
    return vBars.empty() ? nullptr : vBars.front();
}
