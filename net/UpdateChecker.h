#pragma once
// CUpdateChecker: asks the product server for the newest published version, at
// every start and whenever the user asks, on a thread of its own that lives as
// long as the program. One instance, g_UpdateChecker, the last of the global
// objects.
//
// Each set of m_hCheckEvent asks for one check: the thread fetches
// "/download/winmobile.txt" (UpdateFile.h says how it is read) and sends
// WM_UPDATE_RESULT to the main window, wParam 1 with the download address in
// lParam when a newer version exists, 0 with an empty address otherwise; any
// failure on the way counts as no newer version. The address buffer is the
// thread's and valid only during the call. A request that arrives during a
// check causes one more check afterwards, however many arrive.
//
// At destruction the thread gets the exit limit to end; a check still held up
// by the network then is stopped (its Internet handles are closed), so the
// thread never outlives the object.

#include "base/Types.h"
#include "platform/inet/Inet.h"
#include "platform/ui/UiTypes.h"

#include <atomic>

constexpr UINT WM_UPDATE_RESULT = WM_USER + 102;

class CUpdateChecker {
public:
    // phWndMain points to where the main window's handle will be (the
    // application object's m_hWnd); it is read at every result.
    explicit CUpdateChecker(const HWND* phWndMain);
    ~CUpdateChecker();
    CUpdateChecker(const CUpdateChecker&) = delete;
    CUpdateChecker& operator=(const CUpdateChecker&) = delete;

    HANDLE m_hStopEvent = nullptr;   // auto-reset; set once at exit
    HANDLE m_hCheckEvent = nullptr;  // auto-reset; each set asks for one check
    HANDLE m_hThread = nullptr;      // UpdateThreadProc

    // The check's side, on the update thread.
    const HWND* m_phWndMain;
    // The Internet handle of the check in progress, so that the destructor can
    // stop it; whoever takes it out closes it.
    std::atomic<HINTERNET> m_hCheckInternet{nullptr};
};

// The program's update checker, defined with the other global objects of the
// program, last of them.
extern CUpdateChecker g_UpdateChecker;

// One check against the product server: true when a newer version exists, with
// its download address in pszAddress (kDownloadAddressChars, UpdateFile.h);
// pszAddress stays empty otherwise. phInternet receives the session handle
// while the check runs (null when the check does not need to be stoppable).
bool CheckForUpdate(char16_t* pszAddress, std::atomic<HINTERNET>* phInternet);

// The update thread: pChecker is the CUpdateChecker.
DWORD UpdateThreadProc(LPVOID pChecker);
