#pragma once
// CApplication: the application's frame, held in the first global object,
// g_App (defined by the program). Constructing it reads and resets the
// first-run flag, before any other global object exists; the log copies the
// flag right after.

#include "platform/Types.h"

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
    UINT m_nSplashTimer = 0;              // the splash screen's timer
    bool m_bUpdateRequested = false;      // the user asked for an update check
    bool m_bCalibrating = false;          // the calibration dialog is open
};
