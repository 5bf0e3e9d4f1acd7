/*
 * Keeps a process-wide table of power requirements behind one mutex. Setting a requirement stores
 * the device's name and state under a fresh number, and that number, cast to a handle, is the key
 * that releasing it erases. Reading back copies the table out under the lock. Nothing here touches
 * a driver: the table is a record and no more.
 */
#include "platform/device/PowerRequirement.h"

#include "base/Errors.h"
#include "platform/kernel/Kernel.h"

#include <map>
#include <mutex>

namespace {

struct CRequirementTable {
    std::mutex m_mutex;
    std::map<std::uintptr_t, CPowerRequirement> m_mapHeld;
    // Handles count up and are never reused, so a released one stays invalid.
    std::uintptr_t m_nNext = 0x9000;
};

CRequirementTable& Requirements() {
    static CRequirementTable* s_pTable = new CRequirementTable;
    return *s_pTable;
}

}  // namespace

HANDLE SetPowerRequirement(LPCVOID pvDevice, CEDEVICE_POWER_STATE eDeviceState, ULONG ulDeviceFlags,
                           LPVOID /*pvSystemState*/, ULONG /*ulStateFlags*/) {
    // PwrDeviceUnspecified is -1, so the lower bound turns it away. POWER_NAME is required because
    // pvDevice is then read as text.
    if (pvDevice == nullptr || (ulDeviceFlags & POWER_NAME) == 0 || eDeviceState < D0 || eDeviceState > D4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CRequirementTable& table = Requirements();
    std::lock_guard lock(table.m_mutex);
    std::uintptr_t nKey = table.m_nNext++;
    // The name is copied, so the caller's text need not outlive the call.
    table.m_mapHeld[nKey] = CPowerRequirement{static_cast<LPCWSTR>(pvDevice), eDeviceState};
    return reinterpret_cast<HANDLE>(nKey);
}

DWORD ReleasePowerRequirement(HANDLE hPowerReq) {
    CRequirementTable& table = Requirements();
    std::lock_guard lock(table.m_mutex);
    return table.m_mapHeld.erase(reinterpret_cast<std::uintptr_t>(hPowerReq)) != 0 ? ERROR_SUCCESS
                                                                                    : ERROR_INVALID_HANDLE;
}

std::vector<CPowerRequirement> HeldPowerRequirements() {
    CRequirementTable& table = Requirements();
    std::lock_guard lock(table.m_mutex);
    std::vector<CPowerRequirement> v;
    // The map is sorted by key and keys count up, which gives the oldest first.
    for (const auto& entry : table.m_mapHeld) v.push_back(entry.second);
    return v;
}
