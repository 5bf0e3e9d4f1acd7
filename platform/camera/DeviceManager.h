#pragma once
// The device manager's search for device drivers. The only driver class this
// device has is the camera's: one camera, "CAM1:", present when MOXEL_CAMERA
// names one (CameraChoice.h). The capture filter finds the camera behind that
// name again when the application hands the name to it.

#include "base/Types.h"
#include "platform/camera/CameraChoice.h"

#include <string>

constexpr int DEVMGR_MAX_PATH = 260;
constexpr int DEVMGR_LEGACY_NAME = 6;

struct DEVMGR_DEVICE_INFORMATION {
    DWORD dwSize;  // sizeof(DEVMGR_DEVICE_INFORMATION), set by the caller
    HANDLE hDevice;
    HANDLE hParentDevice;
    WCHAR szLegacyName[DEVMGR_LEGACY_NAME];
    WCHAR szDeviceKey[DEVMGR_MAX_PATH];
    WCHAR szDeviceName[DEVMGR_MAX_PATH];
    WCHAR szBusName[DEVMGR_MAX_PATH];
};
using PDEVMGR_DEVICE_INFORMATION = DEVMGR_DEVICE_INFORMATION*;

enum DEVICE_SEARCH_TYPE {
    DeviceSearchByLegacyName,
    DeviceSearchByDeviceName,
    DeviceSearchByBusName,
    DeviceSearchByGuid,
    DeviceSearchByParent,
};

// The class of camera drivers.
inline constexpr GUID kCameraDeviceClass{0xCB998A05, 0x122C, 0x4166, {0x84, 0x6A, 0x93, 0x3E, 0x4D, 0x7E, 0x3C, 0x86}};

// The first device of the search (by class: pvSearchParam points to a GUID;
// by legacy name: to the name). INVALID_HANDLE_VALUE, with
// ERROR_NO_MORE_ITEMS, when there is none; ERROR_INVALID_PARAMETER for a
// wrong dwSize or a search this device does not offer.
HANDLE FindFirstDevice(DEVICE_SEARCH_TYPE eSearchType, LPCVOID pvSearchParam, PDEVMGR_DEVICE_INFORMATION pInfo);
BOOL FindNextDevice(HANDLE hSearch, PDEVMGR_DEVICE_INFORMATION pInfo);
BOOL FindClose(HANDLE hSearch);

// The camera behind a legacy device name ("CAM1:"); false for a name that is
// no camera of this device now.
bool CameraOfDevice(const std::u16string& strLegacyName, CCameraChoice* pChoice);
