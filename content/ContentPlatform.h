#pragma once
// The platform side of the content items' actions: the browser, the SMS service,
// calls, the contact store and address splitting. Application layer.
//
// InstallContentPlatform is called once at start-up, before any item acts.
// Everything here runs on the user-interface thread.

#include "platform/Types.h"

// Opens an address in a browser: through the system's default handler, unless the
// "UseIE" setting is on or bForceBrowser is set, in which case (and when the
// default handler fails) the built-in browser program gets it. True when a
// browser process was started.
bool OpenURL(const char16_t* pszURL, bool bForceBrowser);

// The "UseIE" setting, asked at every OpenURL. The settings store, which holds
// the setting and loads it the first time it is asked, installs the query;
// without one the setting has its value of program start: on.
using UseIEQuery = bool (*)();
void SetUseIEQuery(UseIEQuery pfnQuery);

// Message boxes of the actions' results. FIXME: shown through MessageBoxW once the
// window system is part of the tree; until then they go to this receiver, if any.
// uType holds the message box's flags (0 for OK, 0x10 for the error icon).
using ResultMessageSink = void (*)(const char16_t* pszText, const char16_t* pszCaption, UINT uType);
void SetResultMessageSink(ResultMessageSink pfnSink);

// Makes the items' actions reach the platform services, and stamps new items
// with the platform's local time.
void InstallContentPlatform();
