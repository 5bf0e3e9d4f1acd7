// The power-notification thread: it turns the device's power transitions into
// WM_POWER_STATE messages posted to the main window, and touches nothing else
// but the foreground window's handle.

#include "app/Application.h"

#include "base/Assert.h"
#include "platform/device/Power.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <cstddef>
#include <cstring>

namespace {

// The queue holds at most this many notifications, each at most the largest
// one the power manager writes.
constexpr DWORD kQueueMessages = 4;
constexpr WPARAM kResume = 1;
constexpr WPARAM kPause = 0;

// Power coming on resumes only when the main window is in front: with another
// window there (a dialog, another program) the camera stays released until
// that window goes. Every other notification pauses.
void PostPowerState(const CApplication& app, const POWER_BROADCAST& broadcast) {
    Trace("Power state: %S", broadcast.SystemPowerState);
    Trace("Power state flags: 0x%x", broadcast.Flags);
    if (broadcast.Message == PBT_TRANSITION && (broadcast.Flags & POWER_STATE_ON) != 0) {
        if (GetForegroundWindow() == app.m_hWnd) PostMessageW(app.m_hWnd, WM_POWER_STATE, kResume, 0);
        return;
    }
    PostMessageW(app.m_hWnd, WM_POWER_STATE, kPause, 0);
}

void ReadNotifications(const CApplication& app, HANDLE hQueue) {
    // One character more than a notification holds keeps its name terminated.
    alignas(POWER_BROADCAST) BYTE buffer[kPowerBroadcastMaxBytes + sizeof(WCHAR)];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        DWORD cbRead = 0;
        DWORD dwFlags = 0;
        if (!ReadMsgQueue(hQueue, buffer, kPowerBroadcastMaxBytes, &cbRead, 0, &dwFlags)) return;
        // A message shorter than the fixed part carries nothing to act on.
        if (cbRead < offsetof(POWER_BROADCAST, SystemPowerState)) continue;
        PostPowerState(app, *reinterpret_cast<const POWER_BROADCAST*>(buffer));
    }
}

}  // namespace

DWORD PowerThreadProc(LPVOID pParameter) {
    const CApplication* pApp = static_cast<const CApplication*>(pParameter);
    ASSERT(pApp != nullptr);
    if (pApp == nullptr) return 1;
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, kQueueMessages, kPowerBroadcastMaxBytes,
                            TRUE};
    HANDLE hQueue = CreateMsgQueue(nullptr, &options);
    if (hQueue == nullptr) return 1;
    HANDLE hNotifications = RequestPowerNotifications(hQueue, PBT_TRANSITION);
    if (hNotifications == nullptr) {
        CloseMsgQueue(hQueue);
        return 1;
    }
    const HANDLE pWaitFor[2] = {pApp->m_hPowerStopEvent, hQueue};
    for (;;) {
        DWORD dwResult = WaitForMultipleObjects(2, pWaitFor, FALSE, INFINITE);
        if (dwResult != WAIT_OBJECT_0 + 1) break;
        ReadNotifications(*pApp, hQueue);
    }
    CloseMsgQueue(hQueue);
    StopPowerNotifications(hNotifications);
    return 0;
}
