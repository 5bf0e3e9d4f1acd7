/*
 * Makes, paints and operates soft-key bars. A bar is a window whose private data holds a menu
 * handle; painting, key presses and destruction all reach the menu through BarMenu. Creation runs
 * in two steps, so the menu is in place before the window is finished, and the bar destroys the
 * menu when it is destroyed itself.
 */
#include "platform/ui/SoftKeyBar.h"

#include "platform/ui/BuiltinClasses.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuInternal.h"
#include "platform/ui/PopupKeys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowPaint.h"
#include "platform/ui/WindowSystem.h"

#include <vector>

namespace ui {

HMENU BarMenu(HWND hBar) {
    CLockedWindow p{hBar};
    CMenuBarData* pBar = p.As<CMenuBarData>();
    return pBar ? pBar->m_hMenu : nullptr;
}

HWND VisibleBarOf(HWND hOwner) {
    if (!hOwner) return nullptr;
    CTableLock lock;
    HWND hFound = nullptr;
    // There is no early exit: the last visible bar in the list replaces those found before it.
    for (HWND h : lock.Table().BarsOf(hOwner))
        if (lock.Find(h)->m_dwStyle & WS_VISIBLE) hFound = h;
    return hFound;
}

void PressSoftKey(HWND hBar, int nKey) {
    HWND hOwner = GetWindow(hBar, GW_OWNER);
    std::vector<CMenuItem> v = ItemsOf(BarMenu(hBar));
    // A key without an item does nothing, such as the right key of a one-item menu.
    if (nKey < 0 || nKey >= static_cast<int>(v.size()) || !hOwner) return;
    ChooseItem(hOwner, v[static_cast<std::size_t>(nKey)], reinterpret_cast<LPARAM>(hBar));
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
        std::vector<CMenuItem> v = ItemsOf(BarMenu(hWnd));
        RECT rcText = rc;
        InflateRect(&rcText, -6, 0);
        // Each label has half the bar; a long one ends with an ellipsis.
        int nMiddle = (rcText.left + rcText.right) / 2;
        for (std::size_t i = 0; i < v.size() && i < 2; ++i) {
            bool bGrey = (v[i].m_nFlags & (MF_GRAYED | MF_DISABLED)) != 0;
            SetTextColor(hDC, bGrey ? RGB(0x90, 0x90, 0x90) : RGB(255, 255, 255));
            // Two pixels are left free on each side of the middle. On a bar 240 wide the text area
            // is 6 to 234 and the middle 120, so the labels span 6 to 118 and 122 to 234.
            RECT rcLabel = i == 0 ? RECT{rcText.left, rcText.top, nMiddle - 2, rcText.bottom}
                                  : RECT{nMiddle + 2, rcText.top, rcText.right, rcText.bottom};
            DrawTextW(hDC, v[i].m_strText.c_str(), -1, &rcLabel,
                      DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (i == 0 ? DT_LEFT : DT_RIGHT));
        }
        return 0;
    }
    case WM_DESTROY:
        // The data still holds the handle here, so this must happen while the window record
        // exists.
        DestroyMenu(BarMenu(hWnd));
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

HWND CreateSoftKeyBar(HWND hOwner, HMENU hMenu, bool bVisible) {
    RegisterBuiltinClasses();
    int nHeight = SoftKeyBarHeight();
    HWND hBar = CreateWindowRecord(u"MENU_WORKER", 0, nullptr, bVisible ? WS_VISIBLE : 0, 0,
                                   ScreenHeight() - nHeight, ScreenWidth(), nHeight, hOwner, 0, nullptr);
    // The menu was handed over with the call, so it has to be destroyed here; the caller does not
    // do it.
    if (!hBar) {
        DestroyMenu(hMenu);
        return nullptr;
    }
    // The locked window goes out of scope with this statement, before FinishCreate runs. Storing
    // the menu later would let messages sent during creation find a bar without one.
    if (CLockedWindow p{hBar}; CMenuBarData* pBar = p.As<CMenuBarData>()) pBar->m_hMenu = hMenu;
    FinishCreate(hBar);
    return hBar;
}

}  // namespace ui
