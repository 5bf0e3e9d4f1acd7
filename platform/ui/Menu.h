#pragma once
// Menus from menu resources (see Resource.h), their check and grey states, and
// the popups that a soft key opens.
//
// A popup opened from a soft-key bar first sends WM_INITMENUPOPUP (wParam the
// popup's menu) to the bar's owner, so it can check or grey items; the same
// happens for each sub-popup. Up and Down move the highlight, Enter (or the
// left soft key) chooses, Right opens a sub-popup, Left or Back closes one
// level, the right soft key closes them all. Choosing an item posts WM_COMMAND
// with its identifier to the owner.
//
// With MF_BYCOMMAND, CheckMenuItem, EnableMenuItem and GetMenuState look for
// the identifier in sub-popups too.

#include "platform/ui/Resource.h"
#include "platform/ui/UiTypes.h"


HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR pszName);
HMENU LoadMenuIndirectW(const MENUTEMPLATEW* pTemplate);
BOOL DestroyMenu(HMENU hMenu);
HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
// The identifier of the item at nPos; 0xFFFFFFFF for a popup or no item.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// Previous state (MF_CHECKED or MF_UNCHECKED), 0xFFFFFFFF when there is no item.
DWORD CheckMenuItem(HMENU hMenu, UINT uId, UINT uCheck);
// Previous state (MF_GRAYED, MF_DISABLED or MF_ENABLED), 0xFFFFFFFF when none.
BOOL EnableMenuItem(HMENU hMenu, UINT uId, UINT uEnable);
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuStringW(HMENU hMenu, UINT uId, LPWSTR pszBuffer, int nMax, UINT uFlags);
