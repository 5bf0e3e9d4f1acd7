#pragma once
// CApplication: the application's frame, held in the first global object,
// g_App (defined by the program). Constructing it reads and resets the
// first-run flag, before any other global object exists; the log copies the
// flag right after. The rest runs on the user-interface thread: the start-up
// sequence, the main window with its status line and soft-key menu, the
// splash screen and the first-run tutorial.

#include "app/Dialog.h"
#include "base/Types.h"
#include "platform/ui/UiTypes.h"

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
    void Shutdown();
    void Exit();
    void Activate(bool bActive);
    void PaintStatus();

    // Handlers of the main window's messages.
    LRESULT OnCommand(UINT nId);
    void OnSplashTimer();
    void OnInitMenuPopup(HMENU hMenu);
    void RunTutorial();
    void RunCalibration();
};

extern CApplication g_App;

LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The window messages other threads send or post to the main window.
constexpr UINT WM_SCAN_RESULT = WM_USER + 100;
constexpr UINT WM_POWER_STATE = WM_USER + 101;
constexpr UINT WM_UPDATE_RESULT = WM_USER + 102;

// The identifier of the splash timer.
constexpr UINT_PTR kSplashTimerId = 1;
