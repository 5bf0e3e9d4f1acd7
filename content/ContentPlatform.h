#pragma once
// The platform side of the content items' actions: the browser, the SMS service,
// calls, the contact store and address splitting. Application layer.
//
// InstallContentPlatform is called once at start-up, before any item acts.
// Everything here runs on the user-interface thread.

#include "base/Types.h"
#include "platform/ui/UiTypes.h"

// Opens a web address in a browser: through the system's default handler (the
// desktop's), unless the "UseIE" setting (the settings store's g_bUseIE, loaded
// the first time it is needed) is on or bForceBrowser is set, in which
// case (and when the default handler fails) the built-in browser program gets
// it. Only http and https addresses are opened; anything else is refused
// before a browser sees it. True when a browser process was started.
bool OpenURL(const char16_t* pszURL, bool bForceBrowser);

// The main window: it receives the scan results (ScanResult.h) and owns the
// message boxes that report an action's outcome. Set once when it is made.
void SetContentMainWindow(HWND hWnd);
HWND GetContentMainWindow();

// Makes the items' actions reach the platform services, and stamps new items
// with the platform's local time.
void InstallContentPlatform();
