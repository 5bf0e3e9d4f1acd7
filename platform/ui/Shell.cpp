/*
 * Implements the shell calls as thin steps over the window, menu and soft-key bar code. Creating a
 * menu bar loads a menu and hands it to CreateSoftKeyBar, which owns it from then on, even when it
 * fails.
 */
#include "platform/ui/Shell.h"

#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SoftKeyBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowSystem.h"

#include <atomic>
#include <vector>

using namespace ui;

HMENU GetMenuBarMenu(HWND hBar) { return BarMenu(hBar); }

namespace {
std::atomic<DWORD> s_dwFullScreen{0};
}

BOOL SHInitExtraControls() {
    RegisterBuiltinClasses();
    return TRUE;
}

BOOL SHFullScreen(HWND hWnd, DWORD dwState) {
    if (!IsWindow(hWnd)) return FALSE;
    // One value for the whole program: the latest call wins, whichever window made it.
    s_dwFullScreen = dwState;
    return TRUE;
}

DWORD LastFullScreenFlags() { return s_dwFullScreen.load(); }

BOOL SHInitDialog(SHINITDLGINFO* pInfo) {
    if (!pInfo || !IsWindow(pInfo->hDlg)) return FALSE;
    // The flags count only when dwMask marks them as filled in.
    if ((pInfo->dwMask & SHIDIM_FLAGS) && (pInfo->dwFlags & SHIDIF_SIZEDLGFULLSCREEN))
        MoveWindow(pInfo->hDlg, 0, 0, ScreenWidth(), ScreenHeight(), TRUE);
    return TRUE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* pInfo) {
    if (!pInfo) return FALSE;
    // Cleared first, so that each later failure leaves it null.
    pInfo->hwndMB = nullptr;
    if (!IsWindow(pInfo->hwndParent)) return FALSE;
    HMENU hMenu = nullptr;
    // The empty bar wins if both flags are set; with neither, no menu is loaded and the call
    // fails.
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
    // Reached only when no bar is visible, so a hidden one can still be found.
    CTableLock lock;
    std::vector<HWND> vBars = lock.Table().BarsOf(hWnd);
    return vBars.empty() ? nullptr : vBars.front();
}
