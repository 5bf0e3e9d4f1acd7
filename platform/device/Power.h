#pragma once
// The power manager: notifications of the device's power transitions and the
// application's request to keep the device in unattended mode.
//
// A program asks for notifications by handing the reading end of a
// point-to-point message queue to RequestPowerNotifications. Every transition
// is then written into that queue as one POWER_BROADCAST message (the state's
// name follows the fixed part), without waiting: a full queue loses the
// message, as it would on the device. The transitions themselves come from the
// desktop presenter and the automation script (SimulatePowerTransition), since
// a desktop has no power button of the phone's kind. All calls are safe from
// any thread.

#include "base/Types.h"

#include <string>

// What a notification is about, and the flags of a power state.
constexpr DWORD PBT_TRANSITION = 0x00000001;
constexpr DWORD PBT_RESUME = 0x00000002;
constexpr DWORD PBT_POWERSTATUSCHANGE = 0x00000004;
constexpr DWORD PBT_POWERINFOCHANGE = 0x00000008;
constexpr DWORD POWER_NOTIFY_ALL = 0xFFFFFFFF;

constexpr DWORD POWER_STATE_ON = 0x00010000;
constexpr DWORD POWER_STATE_OFF = 0x00020000;
constexpr DWORD POWER_STATE_IDLE = 0x00100000;
constexpr DWORD POWER_STATE_SUSPEND = 0x00200000;
constexpr DWORD POWER_STATE_UNATTENDED = 0x00400000;

// One notification: the fixed part, then Length bytes of the state's name
// (UTF-16 with its terminator).
struct POWER_BROADCAST {
    DWORD Message;
    DWORD Flags;
    DWORD Length;
    WCHAR SystemPowerState[1];
};

// The largest notification that is ever written; a reader's buffer of this
// size always suffices.
constexpr DWORD kPowerBroadcastMaxBytes = 536;

// Writes the transitions that dwFlags asks for (PBT_ values, POWER_NOTIFY_ALL
// for all) into the queue behind hMsgQueue. Returns the handle of the
// request, null when hMsgQueue is no queue.
HANDLE RequestPowerNotifications(HANDLE hMsgQueue, DWORD dwFlags);
// Ends a request; ERROR_SUCCESS, or ERROR_INVALID_HANDLE for an unknown one.
DWORD StopPowerNotifications(HANDLE hNotifications);

// PowerPolicyNotify(PPN_UNATTENDEDMODE, 1) asks the power manager to keep the
// device in unattended mode while the screen is off; 0 withdraws the request.
constexpr DWORD PPN_UNATTENDEDMODE = 3;
DWORD PowerPolicyNotify(DWORD dwMessage, DWORD dwData);
// How many requests for unattended mode are standing now (never below 0).
int GetUnattendedModeRequests();

// A transition of the whole device: on (the screen comes back: "on" with
// POWER_STATE_ON) or off (the device suspends: "suspend" with
// POWER_STATE_SUSPEND). Returns how many requests it was written to.
int SimulatePowerTransition(bool bOn);
// The same for any state name and flags.
int BroadcastPowerTransition(const std::u16string& strState, DWORD dwFlags);
