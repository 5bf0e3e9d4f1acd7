#pragma once
// Internal to platform/ui: soft-key bars, the windows at the bottom of the
// screen that show a menu's first two items as the left and right soft keys
// (see Shell.h for how the application makes them).

#include "platform/ui/UiTypes.h"

namespace ui {

// Creates a soft-key bar window for an owner, showing hMenu (which it then
// owns and destroys with itself).
HWND CreateSoftKeyBar(HWND hOwner, HMENU hMenu, bool bVisible);
// The menu that a bar shows; null for a window that is no bar.
HMENU BarMenu(HWND hBar);
// The soft-key bar that the window shows (the topmost of its visible ones), or null.
HWND VisibleBarOf(HWND hOwner);
// Soft key 0 (left) or 1 (right) of a bar: opens its popup or sends its command.
void PressSoftKey(HWND hBar, int nKey);

}  // namespace ui
