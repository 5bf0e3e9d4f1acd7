// The power manager: notification requests and unattended mode, with
// transitions raised by the presenters and the automation.

#include "platform/device/Power.h"

#include "base/Errors.h"
#include "platform/kernel/Kernel.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct CRequest {
    HANDLE m_hWriter;  // our writing end of the requester's queue
    DWORD m_dwFlags;
};

struct CPowerState {
    std::mutex m_mutex;
    std::map<std::uintptr_t, CRequest> m_Requests;
    std::uintptr_t m_nNextHandle = 1;
    int m_nUnattended = 0;
};

// Never destroyed: a power thread may stop its notifications while the
// program's global objects go away.
CPowerState& State() {
    static CPowerState* s_pState = new CPowerState;
    return *s_pState;
}

// Request handles are tokens of their own, never kernel handles.
HANDLE TokenHandle(std::uintptr_t n) { return reinterpret_cast<HANDLE>(n << 4); }
std::uintptr_t TokenKey(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h) >> 4; }

std::vector<BYTE> MakeBroadcast(DWORD dwMessage, DWORD dwFlags, const std::u16string& strState) {
    // The name is cut to what the largest notification can carry.
    constexpr std::size_t kFixedBytes = offsetof(POWER_BROADCAST, SystemPowerState);
    constexpr std::size_t kMaxNameUnits = (kPowerBroadcastMaxBytes - kFixedBytes) / sizeof(WCHAR) - 1;
    std::u16string strName = strState.substr(0, kMaxNameUnits);
    DWORD dwLength = static_cast<DWORD>((strName.size() + 1) * sizeof(WCHAR));
    std::vector<BYTE> vData(kFixedBytes + dwLength, 0);
    POWER_BROADCAST head{dwMessage, dwFlags, dwLength, {0}};
    std::memcpy(vData.data(), &head, kFixedBytes);
    std::memcpy(vData.data() + kFixedBytes, strName.c_str(), strName.size() * sizeof(WCHAR));
    return vData;
}

}  // namespace

HANDLE RequestPowerNotifications(HANDLE hMsgQueue, DWORD dwFlags) {
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, kPowerBroadcastMaxBytes, FALSE};
    HANDLE hWriter = OpenMsgQueue(nullptr, hMsgQueue, &options);
    if (hWriter == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    CPowerState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    std::uintptr_t nKey = state.m_nNextHandle++;
    state.m_Requests[nKey] = CRequest{hWriter, dwFlags};
    return TokenHandle(nKey);
}

DWORD StopPowerNotifications(HANDLE hNotifications) {
    HANDLE hWriter = nullptr;
    {
        CPowerState& state = State();
        std::lock_guard<std::mutex> lock(state.m_mutex);
        auto it = state.m_Requests.find(TokenKey(hNotifications));
        if (hNotifications == nullptr || it == state.m_Requests.end()) return ERROR_INVALID_HANDLE;
        hWriter = it->second.m_hWriter;
        state.m_Requests.erase(it);
    }
    CloseMsgQueue(hWriter);
    return ERROR_SUCCESS;
}

DWORD PowerPolicyNotify(DWORD dwMessage, DWORD dwData) {
    if (dwMessage != PPN_UNATTENDEDMODE) return ERROR_INVALID_PARAMETER;
    CPowerState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    if (dwData != 0) ++state.m_nUnattended;
    else if (state.m_nUnattended > 0) --state.m_nUnattended;
    return ERROR_SUCCESS;
}

int GetUnattendedModeRequests() {
    CPowerState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    return state.m_nUnattended;
}

int BroadcastPowerTransition(const std::u16string& strState, DWORD dwFlags) {
    std::vector<BYTE> vData = MakeBroadcast(PBT_TRANSITION, dwFlags, strState);
    CPowerState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    int nWritten = 0;
    for (auto& [nKey, request] : state.m_Requests) {
        if ((request.m_dwFlags & PBT_TRANSITION) == 0) continue;
        // Without waiting: a reader that does not keep up loses the message.
        if (WriteMsgQueue(request.m_hWriter, vData.data(), static_cast<DWORD>(vData.size()), 0, 0)) ++nWritten;
    }
    return nWritten;
}

int SimulatePowerTransition(bool bOn) {
    return bOn ? BroadcastPowerTransition(u"on", POWER_STATE_ON) : BroadcastPowerTransition(u"suspend", POWER_STATE_SUSPEND);
}
