#pragma once
// The phone shell's calls: initialisation, full-screen windows and dialogs,
// and soft-key menu bars made from menu resources.
//
// A soft-key bar is a window at the bottom of the screen, owned by the window
// it serves and shown with it. Its first menu item is the left soft key, its
// second the right; a key whose item is a popup opens it (see Menu.h), any
// other posts WM_COMMAND with the item's identifier to the owner. The keys go
// to the visible bar of the active window.

#include "platform/ui/UiTypes.h"

BOOL SHInitExtraControls();

constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;
// Windows are full-screen already; the call is recorded (see LastFullScreenFlags).
BOOL SHFullScreen(HWND hWnd, DWORD dwState);
DWORD LastFullScreenFlags();

constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
// With SHIDIF_SIZEDLGFULLSCREEN the dialog is moved over the whole screen.
BOOL SHInitDialog(SHINITDLGINFO* pInfo);

constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HMENU = 0x0010;
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
};
// Creates the bar from menu nToolBarId of hInstRes (SHCMBF_HMENU); fails, with
// hwndMB null, when there is no such menu or owner.
BOOL SHCreateMenuBar(SHMENUBARINFO* pInfo);
// The soft-key bar of a window: the visible one if several, else the first.
HWND SHFindMenuBar(HWND hWnd);
// The menu that a bar shows.
HMENU GetMenuBarMenu(HWND hBar);
