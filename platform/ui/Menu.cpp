/*
 * Keeps menus in one process-wide table, as lists of items under numbers that serve as handles,
 * and builds the Win32 menu calls on it. BuildMenu turns a template into table entries, a separate
 * one for each sub-popup. The calls that read or change a menu go through CLockedMenu, which holds
 * the table's lock for as long as it lives. ItemsOf gives out copies, so its callers need no lock,
 * and a change of check or grey state marks the screen dirty.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Font.h"
#include "platform/ui/MenuInternal.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

#include <map>
#include <mutex>

using namespace ui;

namespace {

constexpr UINT kNoItem = 0xFFFFFFFF;
// Nesting deeper than this in a menu resource is refused.
constexpr int kMaxMenuDepth = 8;

struct CMenuTable {
    std::recursive_mutex m_cs;
    std::map<std::uintptr_t, std::vector<CMenuItem>> m_mapMenus;
    // Starts at 1 and only goes up, so null is no menu and the handle of a destroyed menu does not
    // come to name a newer one.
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
    // A position counts separators and popups too, and applies to this menu alone, without a
    // search below it.
    if (uFlags & MF_BYPOSITION) return uId < pItems->size() ? &(*pItems)[uId] : nullptr;
    for (CMenuItem& item : *pItems) {
        // Popups and separators are no commands, so their identifiers are not compared; a
        // separator with identifier 0 does not answer a search for 0.
        if (!(item.m_nFlags & (MF_POPUP | MF_SEPARATOR)) && item.m_nId == uId) return &item;
        // The search goes depth first in item order, so of two items with the same identifier the
        // earlier one is found.
        if (item.m_hSub)
            if (CMenuItem* p = FindItem(item.m_hSub, uId, uFlags, nDepth + 1)) return p;
    }
    return nullptr;
}

// Takes the menu table's lock and looks one menu up, as CLockedWindow does for
// windows.
class CLockedMenu {
public:
    // Members are initialised in the order they are declared, so m_lock must stay first: the
    // lookup then already runs under the lock. Item pointers taken from this object are good only
    // while it lives.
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

// Sub-popups are stored before the menu that holds them: in a fresh table, a menu with two plain
// popups gets key 3 and its popups 1 and 2. The outermost menu has depth 0, so nine levels fit.
// The lock is held only for the insertion.
HMENU BuildMenu(const MENUITEMTEMPLATEW* pItems, int nItems, int nDepth) {
    if (nDepth > kMaxMenuDepth || nItems < 0 || (nItems > 0 && !pItems)) return nullptr;
    std::vector<CMenuItem> vItems;
    for (int i = 0; i < nItems; ++i) {
        const MENUITEMTEMPLATEW& t = pItems[i];
        CMenuItem item;
        item.m_nFlags = t.nFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
        item.m_nId = t.nId;
        // The text is copied, so the template need not outlive the call; RunModalBox relies on
        // this for its local arrays.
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


}  // namespace

namespace ui {

std::vector<CMenuItem> ItemsOf(HMENU hMenu) {
    CLockedMenu pMenu{hMenu};
    return pMenu ? *pMenu : std::vector<CMenuItem>();
}

int MenuLineHeight() { return CTextRenderer::Get().LineHeight(SystemFontPixels()); }

int SoftKeyBarHeight() {
    constexpr int kBarPadding = 8;
    return MenuLineHeight() + kBarPadding;
}

}  // namespace ui

HMENU LoadMenuIndirectW(const MENUTEMPLATEW* pTemplate) {
    return pTemplate ? BuildMenu(pTemplate->pItems, pTemplate->nItems, 0) : nullptr;
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR pszName) {
    HRSRC hRes = FindResourceW(hInstance, pszName, RT_MENU);
    if (!hRes) return nullptr;
    return LoadMenuIndirectW(static_cast<const MENUTEMPLATEW*>(LockResource(LoadResource(hInstance, hRes))));
}

BOOL DestroyMenu(HMENU hMenu) {
    // The sub-popup handles are collected first because the erase below frees the item list. After
    // that erase pMenu points at nothing usable. A sub-popup that is already gone makes the inner
    // call return FALSE, which is ignored.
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
    // -1 tells an unknown menu from an empty one, which gives 0.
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
    // uCheck does two jobs: its MF_BYPOSITION bit picks the kind of lookup and its MF_CHECKED bit
    // is the new state.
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
    // Both grey bits are replaced and the rest kept: enabling an item that is MF_CHECKED |
    // MF_GRAYED leaves MF_CHECKED and returns MF_GRAYED.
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
    // Without a buffer the answer is the length without the terminator, so a caller needs one
    // character more.
    if (!pszBuffer || nMax <= 0) return static_cast<int>(p->m_strText.size());
    return CopyToBuffer(p->m_strText, pszBuffer, nMax);
}
