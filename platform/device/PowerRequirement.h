#pragma once
// Power requirements: a driver held at a power state for as long as someone
// needs it (the camera at full power while the capture graph exists). Each
// requirement is kept until it is released, and can be read back, so that
// what the device is held at is observable. Safe from any thread.

#include "base/Types.h"

#include <string>
#include <vector>

enum CEDEVICE_POWER_STATE { PwrDeviceUnspecified = -1, D0 = 0, D1, D2, D3, D4 };

// The device is named by its legacy name ("CAM1:").
constexpr ULONG POWER_NAME = 0x00000001;
// The requirement holds whatever the system's power state.
constexpr ULONG POWER_FORCE = 0x00001000;

// A handle for the requirement; null, with ERROR_INVALID_PARAMETER, for a
// device that is not named or a state that is not one of D0 to D4.
HANDLE SetPowerRequirement(LPCVOID pvDevice, CEDEVICE_POWER_STATE eDeviceState, ULONG ulDeviceFlags,
                           LPVOID pvSystemState, ULONG ulStateFlags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not held.
DWORD ReleasePowerRequirement(HANDLE hPowerReq);

struct CPowerRequirement {
    std::u16string m_strDevice;
    CEDEVICE_POWER_STATE m_eState;
};

// The requirements held now, oldest first.
std::vector<CPowerRequirement> HeldPowerRequirements();
