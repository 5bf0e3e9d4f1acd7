#pragma once
// The phone's keys. They may be injected from any thread (the presenters, the
// automation interface); the screen's thread routes each one: to an open popup
// menu first, the soft keys to the active window's soft-key bar, the back key
// of a dialog as its Cancel command, any other key to the focused window (or
// the active one) as WM_KEYDOWN and WM_KEYUP.

#include "platform/ui/UiTypes.h"

#include <cstdint>

namespace ui {

// Presses and releases a key of the phone. Returns its sequence number (see
// WaitForFrame in Screen.h), 0 when no screen thread exists yet.
std::uint64_t InjectKey(UINT uVk);

// Routes one key on the calling (the screen's) thread.
void RouteKey(UINT uVk, bool bDown);

}  // namespace ui
