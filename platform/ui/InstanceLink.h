#pragma once
// Internal to platform/ui: top-level windows seen across processes, so that a
// second start of the program finds the first one's main window and brings it
// forward.
//
// A published window listens on a Unix socket in the abstract namespace whose
// name is derived from the device root, the window class and the title. The
// socket is both the lock and the channel: binding it fails while another
// process holds it, and it disappears with the process that held it, so a
// crashed instance leaves nothing stale behind. A connection that sends
// "front" brings the window forward, on the screen's thread.

#include "platform/ui/UiTypes.h"

#include <string>

namespace ui {

// Off by default (tests create windows freely); the program turns it on.
void EnableInstancePublishing(bool bEnable);
// pfnFront is what brings the window forward when another process asks.
using FrontProc = BOOL (*)(HWND hWnd);
void PublishTopLevelWindow(HWND hWnd, const std::u16string& strClass, const std::u16string& strTitle,
                           FrontProc pfnFront);
void UnpublishWindow(HWND hWnd);
// A handle standing for a window published by another process, or null.
HWND FindPublishedWindow(const std::u16string& strClass, const std::u16string& strTitle);
bool IsRemoteWindow(HWND hWnd);
bool BringRemoteForward(HWND hWnd);
// Stops every listener and forgets remote handles.
void StopInstanceLink();

}  // namespace ui
