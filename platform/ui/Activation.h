#pragma once
// Internal to platform/ui: which top-level window is active. The topmost one
// that is shown, enabled and no soft-key bar takes the keys; whenever that
// changes, open popups close, the old window gets WM_ACTIVATE with WA_INACTIVE
// and the new one WA_ACTIVE, and the focus goes back to the window inside it
// that had it last. While another program is in front, none is active.

namespace ui {

// Called after anything that may change the active window (a window shown,
// hidden, enabled, disabled, raised, made or destroyed).
void RecomputeActivation();

// Whether another program of the device is in front of this one: no window of
// this one is then active (SetOtherProgramInFront in Window.h changes it).
bool OtherProgramInFront();
void SetOtherProgramFlag(bool bInFront);

}  // namespace ui
