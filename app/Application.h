#pragma once
// The application object: the main window, the splash screen and the state of
// the start-up sequence. One global instance, g_App, constructed first of the
// program's globals; it lives on the user-interface thread.

#include "app/Dialog.h"
#include "platform/ui/UiTypes.h"

class CApplication {
public:
    bool m_bFirstRun = false;
    HWND m_hWnd = nullptr;
    HANDLE m_hPowerThread = nullptr;
    HANDLE m_hPowerStopEvent = nullptr;
    CSplashDialog m_Splash;
    UINT_PTR m_nSplashTimer = 0;
    bool m_bUpdateRequested = false;
    bool m_bCalibrating = false;

    CApplication();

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
