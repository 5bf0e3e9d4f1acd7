#pragma once
// Internal to platform/ui: opening popup menus and choosing in them.
//
// A popup first sends WM_INITMENUPOPUP (wParam the popup's menu, lParam its
// level) to its owner, so that the owner can check or grey items. In the open
// popups Up and Down move the highlight, Enter (or the left soft key) chooses,
// Right opens a sub-popup, Left or Back closes one level, the right soft key
// closes them all. Choosing an item posts WM_COMMAND with its identifier to
// the owner.

#include "platform/ui/MenuInternal.h"
#include "platform/ui/UiTypes.h"

namespace ui {

void OpenPopup(HWND hOwner, HMENU hMenu);
// Chooses an item for its owner: a popup item opens its popup; a command
// closes the open popups and posts WM_COMMAND (with lParam) to the owner. A
// grey item or a separator does nothing.
void ChooseItem(HWND hOwner, const CMenuItem& item, LPARAM lParam);
// A key pressed while a popup is open.
void HandlePopupKey(UINT uVk);

}  // namespace ui
