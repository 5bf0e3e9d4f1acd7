#pragma once
// Windows, window classes and window procedures (with the rectangle helpers of
// Rect.h, which every caller of these needs).
//
// The window system keeps a retained tree of windows: top-level windows in
// z-order, each with its child controls. Every window belongs to the thread that
// created it; its procedure only ever runs on that thread (other threads reach
// it through SendMessageW and PostMessageW, see MessageQueue.h). The screen is
// redrawn from the tree by the owning thread's message loop whenever something
// changed (see Screen.h), so painting happens in WM_PAINT exactly as callers
// expect, and BeginPaint outside a paint pass only asks for a redraw.
//
// Coordinates: a top-level window's rectangle is in screen pixels, a child's in
// its parent's client area. Windows have no caption or frame, so a window's
// client area is its whole rectangle.

#include "platform/ui/Rect.h"
#include "platform/ui/UiTypes.h"

ATOM RegisterClassW(const WNDCLASSW* pClass);
BOOL UnregisterClassW(LPCWSTR pszClass, HINSTANCE hInstance);

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR pszClass, LPCWSTR pszTitle, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hParent, HMENU hMenu, HINSTANCE hInstance, LPVOID pParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);

LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC pfnProc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The 32-bit forms serve the identifier and the styles only: slots that hold a
// pointer (GWL_WNDPROC, GWL_USERDATA, DWL_USER, DWL_DLGPROC, DWL_MSGRESULT)
// are refused with an assertion record, since a pointer would be cut short.
LONG GetWindowLongW(HWND hWnd, int nIndex);
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG nValue);
// The pointer-sized forms, for every slot.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue);

BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetWindowRect(HWND hWnd, RECT* pRect);
BOOL GetClientRect(HWND hWnd, RECT* pRect);

BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText);
int GetWindowTextW(HWND hWnd, LPWSTR pszBuffer, int nMaxCount);
int GetWindowTextLengthW(HWND hWnd);

HWND GetParent(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetDlgItem(HWND hDlg, int nId);
int GetDlgCtrlID(HWND hWnd);
BOOL SetDlgItemTextW(HWND hDlg, int nId, LPCWSTR pszText);

// Finds a top-level window by class and title (either may be null for "any").
// When this process has none, a window that another running program published
// under the same device root is found too: bringing that one forward with
// SetForegroundWindow asks the other program to come to the front.
HWND FindWindowW(LPCWSTR pszClass, LPCWSTR pszTitle);
// SetForegroundWindow also brings this program back in front of another one.
BOOL SetForegroundWindow(HWND hWnd);
// Null while another program is in front.
HWND GetForegroundWindow();
// Another program of the device comes to the front (true) or goes (false):
// while it is in front none of this program's windows is active, so the
// active one gets WM_ACTIVATE with WA_INACTIVE, and keys go to nobody. Call
// it on the screen's thread (see Screen.h).
void SetOtherProgramInFront(bool bInFront);
HWND GetActiveWindow();
HWND SetFocus(HWND hWnd);
HWND GetFocus();

BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);

