/*
 * Keeps the records of the windows and answers what other code asks of them by handle. A lookup
 * goes through the handle's key, and what it finds belongs to the table, so it may be used only
 * while the table's lock is held. CallProcedure therefore copies the procedure out before it
 * calls.
 */
#include "platform/ui/WindowSystem.h"

#include "platform/ui/Rect.h"

namespace ui {

CWindowTable& CWindowTable::Get() {
    static CWindowTable s_Table;
    return s_Table;
}

CWindowData* CWindowTable::Find(HWND hWnd) {
    if (!hWnd) return nullptr;
    auto it = m_mapWindows.find(HandleKey(hWnd));
    return it == m_mapWindows.end() ? nullptr : it->second.get();
}

HWND CWindowTable::NewHandle() {
    // Ids start at 1, so the first handle is 4 and none of them is null.
    return reinterpret_cast<HWND>((m_nNextId++) << 2);
}

std::vector<HWND> CWindowTable::BarsOf(HWND hOwner) {
    std::vector<HWND> vBars;
    for (HWND h : m_vZOrder)
        if (CWindowData* p = Find(h);
            p && p->m_eKind == EWindowKind::MenuBar && p->m_hOwner && HandleKey(p->m_hOwner) == HandleKey(hOwner))
            vBars.push_back(h);
    return vBars;
}

LRESULT CallProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    WNDPROC pfnProc = nullptr;
    HWND hExact = nullptr;
    {
        CLockedWindow p{hWnd};
        if (!p) return 0;
        pfnProc = p->m_pfnProc;
        // A caller's 5 finds window 4, and the procedure then receives the stored 4.
        hExact = p->m_hWnd;
    }
    return pfnProc ? pfnProc(hExact, uMsg, wParam, lParam) : 0;
}

void ScreenRectOf(CWindowTable& table, const CWindowData* pData, RECT& rc) {
    rc = pData->m_rc;
    for (CWindowData* p = table.Find(pData->m_hParent); p; p = table.Find(p->m_hParent))
        OffsetRect(&rc, p->m_rc.left, p->m_rc.top);
}

bool ClientRectOf(HWND hWnd, RECT& rc) {
    CLockedWindow p{hWnd};
    if (!p) return false;
    rc = RECT{0, 0, p->m_rc.right - p->m_rc.left, p->m_rc.bottom - p->m_rc.top};
    return true;
}

}  // namespace ui
