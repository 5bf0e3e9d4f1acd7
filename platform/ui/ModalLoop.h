#pragma once
// Internal to platform/ui: the nested message loop that modal dialogs and
// message boxes run on the calling thread.

#include "platform/ui/UiTypes.h"

namespace ui {

// Runs a modal window (one whose record keeps a CModalData) to its end: its
// owner is disabled meanwhile, the window is shown unless it has ended
// already, and this thread's messages, those sent from other threads among
// them, are dispatched until it ends. Afterwards the owner is enabled again and
// the window destroyed. Returns the result it ended with; nQuitResult when the
// program quit meanwhile (WM_QUIT is then posted again for the loop outside);
// nGoneResult when the window was destroyed without a result.
INT_PTR RunModalLoop(HWND hModal, INT_PTR nQuitResult, INT_PTR nGoneResult);

}  // namespace ui
