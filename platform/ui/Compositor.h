#pragma once
// Internal to platform/ui: composing the screen's frame from the window tree.
//
// On the screen's thread, whenever the screen is dirty and the message loop
// has nothing else to do, the frame is made anew: the screen is filled black,
// every visible top-level window is painted bottom to top (its background,
// WM_PAINT, then its children), then the soft-key bars of each and any open
// popup menu. The finished frame, with every text painted into it, is
// published (see Screen.h).

namespace ui {

// Composes and publishes a frame when the screen is dirty and this is its
// thread; whether it did.
bool ComposeScreenIfDirty();
// Composes now, on the screen's thread (for tests that run no message loop).
void ComposeScreenNow();

}  // namespace ui
