// The settings' read and write routines and the settings that are kept here.

#include "settings/Settings.h"

#include "base/Assert.h"
#include "platform/device/DeviceInfo.h"
#include "platform/registry/Registry.h"

bool g_bUseIE = true;
bool g_bUseIELoaded = false;

namespace {

constexpr DWORD s_dwOrientationMask = 0xFF;  // the flags are an 8-bit value
constexpr DWORD s_dwTurn90 = 5;   // at DMDO_90 the camera's x and y swap and y reverses
constexpr DWORD s_dwTurn270 = 6;  // at DMDO_270 they swap and x reverses

} // namespace

ESettingRead ReadSetting(LPCWSTR pszName, DWORD* pdwValue) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, 0, &hKey) != ERROR_SUCCESS) return ESettingRead::NoKey;
    DWORD dwValue = 0;  // a value shorter than 4 bytes fills only the low bytes
    DWORD dwType = 0;
    DWORD cbValue = sizeof dwValue;
    LONG nResult = RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue);
    RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS) return ESettingRead::Absent;
    *pdwValue = dwValue;
    return ESettingRead::Value;
}

bool WriteSetting(LPCWSTR pszName, DWORD dwValue) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, 0, &hKey) != ERROR_SUCCESS) return false;
    LONG nResult = RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

bool ReadBoolSetting(LPCWSTR pszName, bool bWhenAbsent, bool* pbValue) {
    DWORD dwValue = 0;
    switch (ReadSetting(pszName, &dwValue)) {
    case ESettingRead::Value:
        *pbValue = dwValue != 0;
        return true;
    case ESettingRead::Absent:
        *pbValue = bWhenAbsent;
        return true;
    case ESettingRead::NoKey:
        break;
    }
    return false;
}

bool WriteBoolSetting(LPCWSTR pszName, bool bValue) { return WriteSetting(pszName, bValue ? 1 : 0); }

bool ReadFirstRunAndReset() {
    DWORD dwFirstRun = 0;
    ESettingRead read = ReadSetting(s_pszFirstRun, &dwFirstRun);
    if (read == ESettingRead::NoKey) return false;
    WriteSetting(s_pszFirstRun, 0);
    return read == ESettingRead::Absent || dwFirstRun != 0;
}

void LoadUseIE() {
    if (!ReadBoolSetting(s_pszUseIE, true, &g_bUseIE)) {
        // The second attempt to open the key is the write's own.
        if (!WriteBoolSetting(s_pszUseIE, g_bUseIE)) Trace("Couldn't open registry key");
    }
    g_bUseIELoaded = true;
}

void SetUseIE(bool bUseIE) {
    g_bUseIE = bUseIE;
    g_bUseIELoaded = true;
    WriteBoolSetting(s_pszUseIE, bUseIE);
}

DWORD GetDisplayOrientation() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_DISPLAYORIENTATION;
    ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    return mode.dmDisplayOrientation;  // left at DMDO_0 by a failed query
}

DWORD CombineOrientation(DWORD dwFlags, DWORD dwDisplayOrientation) {
    DWORD dwTurn = 0;
    if (dwDisplayOrientation == DMDO_90) dwTurn = s_dwTurn90;
    if (dwDisplayOrientation == DMDO_270) dwTurn = s_dwTurn270;
    return (dwFlags ^ dwTurn) & s_dwOrientationMask;
}

bool StoreOrientation(DWORD dwFlags, DWORD dwDisplayOrientation) {
    return WriteSetting(s_pszOrientation, CombineOrientation(dwFlags, dwDisplayOrientation));
}

BYTE LoadOrientation(DWORD dwDisplayOrientation) {
    DWORD dwStored = 0;
    if (ReadSetting(s_pszOrientation, &dwStored) != ESettingRead::Value) dwStored = 0;
    return static_cast<BYTE>(CombineOrientation(dwStored, dwDisplayOrientation));
}
