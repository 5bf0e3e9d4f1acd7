#pragma once
// Internal to platform/ui: what the controls share with the dialogs that hold
// them. Defined in Dialog.cpp.

#include "platform/ui/UiTypes.h"

namespace ui {

// Moves keyboard focus to the next (or previous) tab stop among a dialog's
// controls; false when there is none.
bool MoveDialogFocus(HWND hFrom, bool bForward);

}  // namespace ui
