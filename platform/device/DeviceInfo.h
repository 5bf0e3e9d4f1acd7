#pragma once
// What the device tells about itself: the display (orientation, screen size)
// and the system (OS version, OEM text).
//
// Every answer is settable, for tests and for the window system, which sets
// the screen size of its framebuffer. The defaults are a 240 x 320 portrait
// display at DMDO_0, OS version 5.1.1700 and the OEM text "moxel linux".
// Turning the display does not swap the screen size: whoever turns it sets
// both. All calls are safe from any thread.

#include "base/Types.h"

#include <string>

// ---- Display settings ----

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

// The display mode in the device's layout: 192 bytes, the orientation last.
struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmDisplayOrientation;
};
static_assert(sizeof(DEVMODEW) == 192, "the callers fill dmSize with 192");
using LPDEVMODEW = DEVMODEW*;

constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYORIENTATION = 0x00800000;
constexpr DWORD DM_DISPLAYQUERYORIENTATION = 0x01000000;

// Orientations are single bits, so that the query for the supported ones can
// answer a mask.
constexpr DWORD DMDO_0 = 0;
constexpr DWORD DMDO_90 = 1;
constexpr DWORD DMDO_180 = 2;
constexpr DWORD DMDO_270 = 4;

constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_RESET = 0x40000000;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

// With CDS_TEST: fills the fields that dmFields asks for (the orientation,
// the supported orientations, the size, the colour depth) from the current
// mode. Without it: DM_DISPLAYORIENTATION turns the display. pszDeviceName
// must be NULL (the one display) and dmSize at least 192.
LONG ChangeDisplaySettingsExW(LPCWSTR pszDeviceName, LPDEVMODEW pDevMode, HWND hWnd, DWORD dwFlags, LPVOID pParam);
inline LONG ChangeDisplaySettingsEx(LPCWSTR pszDeviceName, LPDEVMODEW pDevMode, HWND hWnd, DWORD dwFlags,
                                    LPVOID pParam) {
    return ChangeDisplaySettingsExW(pszDeviceName, pDevMode, hWnd, dwFlags, pParam);
}

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
// The screen size for SM_CXSCREEN and SM_CYSCREEN; 0 for other metrics.
int GetSystemMetrics(int nIndex);

// ---- System information ----

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276, "the callers fill the size field with 276");
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

// FALSE with ERROR_INVALID_PARAMETER unless dwOSVersionInfoSize is at least 276.
BOOL GetVersionExW(LPOSVERSIONINFOW pInfo);

constexpr UINT SPI_GETPLATFORMTYPE = 257;
constexpr UINT SPI_GETOEMINFO = 258;
// SPI_GETOEMINFO and SPI_GETPLATFORMTYPE copy their text with its terminator
// into pvParam; uiParam is the buffer's size in bytes (FALSE with
// ERROR_INSUFFICIENT_BUFFER when the text does not fit). Other actions:
// FALSE with ERROR_NOT_SUPPORTED.
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);

// ---- The answers, settable ----

// False (nothing changed) for a value that is not one DMDO_ orientation.
bool SetDeviceDisplayOrientation(DWORD dwOrientation);
DWORD GetDeviceDisplayOrientation();
// What ChangeDisplaySettingsEx answers with CDS_TEST; a failure leaves the
// caller's DEVMODEW unfilled. DISP_CHANGE_SUCCESSFUL by default.
void SetDeviceDisplayTestAnswer(LONG nResult);
void SetDeviceScreenSize(int nWidth, int nHeight);
void SetDeviceOsVersion(DWORD dwMajor, DWORD dwMinor, DWORD dwBuild);
void SetDeviceOemInfo(std::u16string strOemInfo);
// Every answer back to its default.
void ResetDeviceInfo();
