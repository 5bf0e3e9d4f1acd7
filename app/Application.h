#pragma once
// CApplication: the application's frame, held in the first global object,
// g_App (see Globals.cpp for all six and their order). Constructing it reads
// and resets the first-run flag, before any other global object exists; the
// log copies the flag right after. The rest runs on the user-interface thread:
// the start-up sequence, the main window with its status line, soft-key menu
// and commands, the splash screen and the first-run tutorial, pause and resume
// of the camera and recognition, and the end of the program. The power thread
// only posts WM_POWER_STATE to the main window.

#include "app/Dialog.h"
#include "base/Types.h"
#include "platform/ui/UiTypes.h"

class CTaggedData;

class CApplication {
public:
    // Reads "FirstRun": true when the value is absent or not zero; then
    // writes it as 0. Without the settings key the flag stays false and
    // nothing is written.
    CApplication();

    bool m_bFirstRun = false;
    HWND m_hWnd = nullptr;                // the main window, null until created
    HANDLE m_hPowerThread = nullptr;      // the power-notification thread
    HANDLE m_hPowerStopEvent = nullptr;   // auto-reset; set to end the power thread
    CSplashDialog m_Splash;               // modeless; its parent is m_hWnd
    UINT m_nSplashTimer = 0;              // the splash screen's timer
    bool m_bUpdateRequested = false;      // the user asked for an update check
    bool m_bCalibrating = false;          // the calibration dialog is open

    // The start-up sequence; false when the program should end at once (a
    // second start, or a failure already reported to the user).
    bool Init(HINSTANCE hInstance, int nCmdShow);
    // Pauses recognition, releases the camera, gives the screen back to the
    // shell and ends the power thread; a second call does nothing more.
    void Shutdown();
    void Exit();
    // The last step of WinMain, however the run ended (a quit that came from
    // outside before the main window could take it skips Exit): shuts down if
    // that has not happened, and ends the recognition worker before the global
    // objects go away, since the history store, which the worker may be using
    // in the middle of a frame, is destroyed before the worker's control block
    // would stop it.
    void EndRun();
    // Resume (true): the camera comes back and recognition goes on. Pause
    // (false): recognition stops after the current frame and the camera is
    // released. The calibration keeps the camera running either way.
    void Activate(bool bActive);
    void PaintStatus();

    // Handlers of the main window's messages.
    LRESULT OnCommand(UINT nId);
    void OnSplashTimer();
    void OnInitMenuPopup(HMENU hMenu);
    void OnScanResult(CTaggedData* pItem);
    void OnUpdateResult(bool bNewer, const char16_t* pszAddress);
    void RunTutorial();
    void RunCalibration();

private:
    bool StartPowerThread();
    // Set by Shutdown: the program is ending, so nothing resumes any more and
    // a result that still arrives is not shown.
    bool m_bShutDown = false;
    bool StartRecognition();
    void StopPowerThread();
    void OpenServerPage(const char16_t* pszPath);
};

extern CApplication g_App;

LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The power-notification thread; pParameter is the CApplication.
DWORD PowerThreadProc(LPVOID pParameter);

// The window messages other threads send or post to the main window.
constexpr UINT WM_SCAN_RESULT = WM_USER + 100;
constexpr UINT WM_POWER_STATE = WM_USER + 101;
constexpr UINT WM_UPDATE_RESULT = WM_USER + 102;

// The identifier of the splash timer.
constexpr UINT_PTR kSplashTimerId = 1;
