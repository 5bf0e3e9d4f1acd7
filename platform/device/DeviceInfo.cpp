// The display's and the system's answers.

#include "platform/device/DeviceInfo.h"

#include "base/Errors.h"
#include "platform/kernel/Kernel.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int s_nDefaultWidth = 240;
constexpr int s_nDefaultHeight = 320;
constexpr DWORD s_dwBitsPerPixel = 16;  // the RGB565 framebuffer
// The mask is 1 | 2 | 4 = 7. DMDO_0 is 0 and has no bit, so it cannot show up in the answer.
constexpr DWORD s_dwSupportedOrientations = DMDO_90 | DMDO_180 | DMDO_270;
constexpr const char16_t* s_pszPlatformType = u"SmartPhone";

// The member initialisers are the defaults, and ResetDeviceInfo restores them by assigning a fresh
// object, so a new field needs its default here.
struct CDeviceInfo {
    DWORD m_dwOrientation = DMDO_0;
    LONG m_nTestAnswer = DISP_CHANGE_SUCCESSFUL;
    int m_nWidth = s_nDefaultWidth;
    int m_nHeight = s_nDefaultHeight;
    DWORD m_dwMajor = 5;
    DWORD m_dwMinor = 1;
    DWORD m_dwBuild = 1700;
    std::u16string m_strOemInfo = u"moxel linux";
};

// Reached through functions, so that global objects of other files may ask
// during their construction, and never destroyed, so that a thread left
// running at exit may still ask.
std::mutex& Mutex() {
    static std::mutex* s_pMutex = new std::mutex;
    return *s_pMutex;
}

// The reference is unguarded: callers hold Mutex() for as long as they use it.
CDeviceInfo& Info() {
    static CDeviceInfo* s_pInfo = new CDeviceInfo;
    return *s_pInfo;
}

// Compares whole values, so a combination such as DMDO_90 | DMDO_180 = 3 is refused.
bool IsOrientation(DWORD dw) { return dw == DMDO_0 || dw == DMDO_90 || dw == DMDO_180 || dw == DMDO_270; }

LONG TestMode(LPDEVMODEW pMode) {
    std::lock_guard<std::mutex> guard(Mutex());
    // Leaves before the first write, so a set failure reaches the caller with the mode untouched.
    if (Info().m_nTestAnswer != DISP_CHANGE_SUCCESSFUL) return Info().m_nTestAnswer;
    if (pMode->dmFields & DM_DISPLAYORIENTATION) pMode->dmDisplayOrientation = Info().m_dwOrientation;
    // Shares its output field with the current orientation and runs after it, so when both flags
    // are set the mask is what remains.
    if (pMode->dmFields & DM_DISPLAYQUERYORIENTATION) pMode->dmDisplayOrientation = s_dwSupportedOrientations;
    if (pMode->dmFields & DM_PELSWIDTH) pMode->dmPelsWidth = static_cast<DWORD>(Info().m_nWidth);
    if (pMode->dmFields & DM_PELSHEIGHT) pMode->dmPelsHeight = static_cast<DWORD>(Info().m_nHeight);
    if (pMode->dmFields & DM_BITSPERPEL) pMode->dmBitsPerPel = s_dwBitsPerPixel;
    return DISP_CHANGE_SUCCESSFUL;
}

// Sizes are in bytes with the terminator: the 11 characters of the default OEM text need 24.
// Nothing is written unless the whole text fits. The caller may already hold the mutex, which is
// not recursive, so this must not lock it.
bool CopyText(const std::u16string& strText, UINT cbBuffer, PVOID pvBuffer) {
    std::size_t cbText = (strText.size() + 1) * sizeof(WCHAR);
    if (pvBuffer == nullptr || cbBuffer < cbText) {
        SetLastError(pvBuffer == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(pvBuffer, strText.c_str(), cbText);
    return true;
}

} // namespace

LONG ChangeDisplaySettingsExW(LPCWSTR pszDeviceName, LPDEVMODEW pDevMode, HWND /*hWnd*/, DWORD dwFlags,
                              LPVOID /*pParam*/) {
    if (pszDeviceName != nullptr) return DISP_CHANGE_BADPARAM;
    // Without CDS_TEST a null mode is accepted and changes nothing; a test has nowhere to put its
    // answer.
    if (pDevMode == nullptr) return dwFlags & CDS_TEST ? DISP_CHANGE_BADPARAM : DISP_CHANGE_SUCCESSFUL;
    // Must precede any access to the later fields, as dmDisplayOrientation lies at the very end of
    // the structure.
    if (pDevMode->dmSize < sizeof(DEVMODEW)) return DISP_CHANGE_BADPARAM;
    if (dwFlags & CDS_TEST) return TestMode(pDevMode);
    // Only the orientation is applied; a size or colour depth in the mode is ignored and still
    // reported as success. The setter takes the mutex itself, so it must not be held here.
    if (pDevMode->dmFields & DM_DISPLAYORIENTATION)
        return SetDeviceDisplayOrientation(pDevMode->dmDisplayOrientation) ? DISP_CHANGE_SUCCESSFUL
                                                                           : DISP_CHANGE_BADMODE;
    return DISP_CHANGE_SUCCESSFUL;
}

int GetSystemMetrics(int nIndex) {
    // Width and height are read under separate locks, so a resize between two calls can give a
    // mixed pair.
    std::lock_guard<std::mutex> guard(Mutex());
    if (nIndex == SM_CXSCREEN) return Info().m_nWidth;
    if (nIndex == SM_CYSCREEN) return Info().m_nHeight;
    return 0;
}

BOOL GetVersionExW(LPOSVERSIONINFOW pInfo) {
    // The size is checked before any field is written, so a refused structure stays as it was.
    if (pInfo == nullptr || pInfo->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // One lock covers all three numbers, so a concurrent SetDeviceOsVersion cannot mix two
    // versions.
    std::lock_guard<std::mutex> guard(Mutex());
    pInfo->dwMajorVersion = Info().m_dwMajor;
    pInfo->dwMinorVersion = Info().m_dwMinor;
    pInfo->dwBuildNumber = Info().m_dwBuild;
    pInfo->dwPlatformId = VER_PLATFORM_WIN32_CE;
    pInfo->szCSDVersion[0] = 0;
    return TRUE;
}

BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT /*fWinIni*/) {
    std::lock_guard<std::mutex> guard(Mutex());
    // The lock stays held through the copy, because the OEM text could otherwise be replaced while
    // it is being read.
    if (uiAction == SPI_GETOEMINFO) return CopyText(Info().m_strOemInfo, uiParam, pvParam) ? TRUE : FALSE;
    if (uiAction == SPI_GETPLATFORMTYPE) return CopyText(s_pszPlatformType, uiParam, pvParam) ? TRUE : FALSE;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

bool SetDeviceDisplayOrientation(DWORD dwOrientation) {
    if (!IsOrientation(dwOrientation)) return false;
    std::lock_guard<std::mutex> guard(Mutex());
    Info().m_dwOrientation = dwOrientation;
    return true;
}

DWORD GetDeviceDisplayOrientation() {
    std::lock_guard<std::mutex> guard(Mutex());
    return Info().m_dwOrientation;
}

void SetDeviceDisplayTestAnswer(LONG nResult) {
    std::lock_guard<std::mutex> guard(Mutex());
    // Stored without a check. Any value other than DISP_CHANGE_SUCCESSFUL, even the positive
    // DISP_CHANGE_RESTART, stops TestMode; real orientation changes do not consult it.
    Info().m_nTestAnswer = nResult;
}

void SetDeviceScreenSize(int nWidth, int nHeight) {
    std::lock_guard<std::mutex> guard(Mutex());
    Info().m_nWidth = nWidth;
    Info().m_nHeight = nHeight;
}

void SetDeviceOsVersion(DWORD dwMajor, DWORD dwMinor, DWORD dwBuild) {
    std::lock_guard<std::mutex> guard(Mutex());
    Info().m_dwMajor = dwMajor;
    Info().m_dwMinor = dwMinor;
    Info().m_dwBuild = dwBuild;
}

void SetDeviceOemInfo(std::u16string strOemInfo) {
    std::lock_guard<std::mutex> guard(Mutex());
    Info().m_strOemInfo = std::move(strOemInfo);
}

void ResetDeviceInfo() {
    std::lock_guard<std::mutex> guard(Mutex());
    Info() = CDeviceInfo();
}
