/*
 * Opens the connection to the product server and ends a network thread in two stages, first by its
 * stop event, then by cancelling its network work.
 */
#include "net/ServerConnection.h"

#include "net/ServerHost.h"
#include "platform/kernel/Kernel.h"

#include <string>

HINTERNET OpenInternet() { return InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0); }

HINTERNET ConnectToProductServer(HINTERNET hInternet) {
    std::u16string strName;
    std::uint16_t nPort = 0;
    if (hInternet == nullptr || !SplitHostPort(GetProductServerHost(), &strName, &nPort)) return nullptr;
    return InternetConnectW(hInternet, strName.c_str(), nPort, u"", u"", INTERNET_SERVICE_HTTP, 0, 0);
}

bool EndNetworkThread(HANDLE hThread, HANDLE hStopEvent, void (*pfnCancel)(void*), void* pContext) {
    SetEvent(hStopEvent);
    if (WaitForSingleObject(hThread, kThreadExitWaitMs) == WAIT_OBJECT_0) return true;
    // Runs on the caller's thread while hThread may still be using pContext, so whatever both
    // touch must allow for that.
    pfnCancel(pContext);
    return WaitForSingleObject(hThread, kCancelledExitWaitMs) == WAIT_OBJECT_0;
}
