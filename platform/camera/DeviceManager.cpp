/*
 * Answers driver searches from the camera configuration, which is read anew at each search, so
 * there is at most one device to report. A successful FindFirstDevice fills the caller's record
 * and enters a key in a shared, mutex-guarded table; that key is the search handle. FindNextDevice
 * and FindClose only look the key up. CameraOfDevice later leads from the reported name back to
 * the configured camera.
 */
#include "platform/camera/DeviceManager.h"

#include "platform/camera/CameraChoice.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr char16_t kCameraName[] = u"CAM1:";
constexpr char16_t kCameraKey[] = u"Drivers\\BuiltIn\\Camera";

// Open searches: each has handed out its one device already.
struct CSearchTable {
    // Guards both the map and the next key.
    std::mutex m_mutex;
    // A key is in the map from FindFirstDevice until FindClose.
    std::map<std::uintptr_t, bool> m_mapSearches;
    // Counts up only, so the handle of a closed search is not handed out again.
    std::uintptr_t m_nNext = 0x5EA0;
};

// Made on first use and never destroyed, so it can still be used while static objects are torn
// down.
CSearchTable& Searches() {
    static CSearchTable* s_pTable = new CSearchTable;
    return *s_pTable;
}

// Stands for the camera driver; only compared with null by callers.
HANDLE CameraDriverHandle() { return reinterpret_cast<HANDLE>(std::uintptr_t{0xCA10}); }

// Cuts the text to cchField - 1 characters and ends it with a zero, so cchField must be at least
// 1. "CAM1:" has 5 characters and just fits the 6 of szLegacyName.
void CopyField(const std::u16string& str, WCHAR* pField, int cchField) {
    std::size_t cch = std::min<std::size_t>(str.size(), static_cast<std::size_t>(cchField - 1));
    std::memcpy(pField, str.data(), cch * sizeof(WCHAR));
    pField[cch] = 0;
}

std::u16string Widen(const std::string& str) {
    std::u16string strWide;
    for (unsigned char ch : str) strWide += static_cast<char16_t>(ch < 0x80 ? ch : u'?');
    return strWide;
}

// The trailing space parts the name from the target that FillCamera appends: "webcam /dev/video0".
const char* KindName(ECameraKind eKind) {
    switch (eKind) {
    case ECameraKind::Synthetic: return "synthetic scene";
    case ECameraKind::Frames: return "image folder ";
    case ECameraKind::VideoFile: return "video file ";
    case ECameraKind::Webcam: return "webcam ";
    case ECameraKind::None: break;
    }
    return "";
}

bool FillCamera(PDEVMGR_DEVICE_INFORMATION pInfo) {
    CCameraChoice choice = ConfiguredCamera();
    // Leaves before anything is written, so the record is untouched when there is no camera.
    if (choice.m_eKind == ECameraKind::None) return false;
    pInfo->hDevice = CameraDriverHandle();
    pInfo->hParentDevice = nullptr;
    CopyField(kCameraName, pInfo->szLegacyName, DEVMGR_LEGACY_NAME);
    CopyField(kCameraKey, pInfo->szDeviceKey, DEVMGR_MAX_PATH);
    CopyField(Widen(std::string(KindName(choice.m_eKind)) + choice.m_strTarget), pInfo->szDeviceName, DEVMGR_MAX_PATH);
    CopyField(u"", pInfo->szBusName, DEVMGR_MAX_PATH);
    return true;
}

// The search type decides how the pointer is read, so it must match what the caller passes;
// FindFirstDevice has ruled out null. The name must match exactly, including case and colon.
bool IsCameraSearch(DEVICE_SEARCH_TYPE eSearchType, LPCVOID pvSearchParam) {
    if (eSearchType == DeviceSearchByGuid) return *static_cast<const GUID*>(pvSearchParam) == kCameraDeviceClass;
    if (eSearchType == DeviceSearchByLegacyName) return std::u16string(static_cast<LPCWSTR>(pvSearchParam)) == kCameraName;
    return false;
}

}  // namespace

HANDLE FindFirstDevice(DEVICE_SEARCH_TYPE eSearchType, LPCVOID pvSearchParam, PDEVMGR_DEVICE_INFORMATION pInfo) {
    if (pInfo == nullptr || pvSearchParam == nullptr || pInfo->dwSize != sizeof(DEVMGR_DEVICE_INFORMATION) ||
        (eSearchType != DeviceSearchByGuid && eSearchType != DeviceSearchByLegacyName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The search is checked first, so the configuration is read only for a search that can match.
    if (!IsCameraSearch(eSearchType, pvSearchParam) || !FillCamera(pInfo)) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return INVALID_HANDLE_VALUE;
    }
    CSearchTable& table = Searches();
    std::lock_guard lock(table.m_mutex);
    std::uintptr_t nKey = table.m_nNext++;
    table.m_mapSearches[nKey] = true;
    return reinterpret_cast<HANDLE>(nKey);
}

BOOL FindNextDevice(HANDLE hSearch, PDEVMGR_DEVICE_INFORMATION /*pInfo*/) {
    CSearchTable& table = Searches();
    std::lock_guard lock(table.m_mutex);
    bool bKnown = table.m_mapSearches.count(reinterpret_cast<std::uintptr_t>(hSearch)) != 0;
    // The result is FALSE either way; the last error tells a finished search from an unknown
    // handle.
    SetLastError(bKnown ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL FindClose(HANDLE hSearch) {
    CSearchTable& table = Searches();
    std::lock_guard lock(table.m_mutex);
    // Closing a handle a second time finds no key and fails.
    if (table.m_mapSearches.erase(reinterpret_cast<std::uintptr_t>(hSearch)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

bool CameraOfDevice(const std::u16string& strLegacyName, CCameraChoice* pChoice) {
    if (strLegacyName != kCameraName) return false;
    // Asks again instead of remembering the search, so a camera that has gone since then is not
    // found.
    CCameraChoice choice = ConfiguredCamera();
    if (choice.m_eKind == ECameraKind::None) return false;
    *pChoice = choice;
    return true;
}
