#pragma once
// Shell execution and special folders.
//
// ShellExecuteEx starts the browser for an address: lpFile is the address itself
// (the system's default handler), or the built-in browser program
// kBuiltInBrowser with the address as lpParameters. Either way the browser
// program, the setting MOXEL_BROWSER or else "xdg-open", is started with the
// address as its one argument, never through a shell; an address that begins
// with "-" is refused, so it cannot pass for an option. Other programs are not
// started. With SEE_MASK_NOCLOSEPROCESS, hProcess receives a non-null token of the
// started process; it is not a kernel handle and is neither waited on nor
// closed: the service reaps the process itself.

#include "base/Types.h"

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;  // the browser decides how it shows itself
    HANDLE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HANDLE hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};

inline constexpr char16_t kBuiltInBrowser[] = u"\\Windows\\iexplore.exe";

BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo);

// On the device a program that ShellExecuteEx starts comes to the front. The
// window system installs what makes that so (another program is then in front
// of this one); the hook runs on the calling thread after each start.
using ProgramStartedHook = void (*)();
void SetProgramStartedHook(ProgramStartedHook pfnHook);

constexpr int CSIDL_FAVORITES = 6;
constexpr int MAX_PATH = 260;

// The device path of a special folder into lpszPath (MAX_PATH units). Only the
// favourites folder, "\Windows\Favorites", is known; the folder is made under the
// device root when missing, as it always exists on the device.
BOOL SHGetSpecialFolderPath(HWND hwndOwner, LPWSTR lpszPath, int nFolder, BOOL fCreate);
