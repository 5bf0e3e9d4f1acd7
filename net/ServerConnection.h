#pragma once
// What the two network threads share: how they reach the product server, and
// how their owners end them at exit. Application layer.

#include "base/Types.h"
#include "platform/inet/Inet.h"

inline constexpr char16_t kUserAgent[] = u"Moxel Scanner";

// How long an owner waits for its network thread at exit before it stops the
// thread's network work, and how long it then waits for the thread to end.
constexpr DWORD kThreadExitWaitMs = 5000;
constexpr DWORD kCancelledExitWaitMs = 2000;

// InternetOpenW with the program's user agent and the system's proxy settings.
HINTERNET OpenInternet();
// InternetConnectW to the product server (MOXEL_SERVER), on its port; null
// when the setting cannot be split or the call fails.
HINTERNET ConnectToProductServer(HINTERNET hInternet);

// Sets hStopEvent and waits kThreadExitWaitMs for hThread. A thread still busy
// then is held up by the network: pfnCancel(pContext) stops that (closing the
// Internet handles the thread uses wakes it at once), and the thread gets
// kCancelledExitWaitMs more. True when the thread has ended.
bool EndNetworkThread(HANDLE hThread, HANDLE hStopEvent, void (*pfnCancel)(void*), void* pContext);
