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

// The "UseIE" setting and whether it was loaded. The settings store installs its
// loader; without one, the setting keeps its value of program start (on).
extern bool g_bUseIE;
extern bool g_bUseIELoaded;
void SetUseIELoader(void (*pfnLoad)());

// Message boxes of the actions' results. FIXME: shown through MessageBoxW once the
// window system is part of the tree; until then they go to this receiver, if any.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
using ResultMessageSink = void (*)(const char16_t* pszText, const char16_t* pszCaption, UINT uType);
void SetResultMessageSink(ResultMessageSink pfnSink);

// Makes the items' actions reach the platform services, and stamps new items
// with the platform's local time.
void InstallContentPlatform();
