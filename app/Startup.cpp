// The start-up sequence, the status line, the splash screen, pause and resume,
// and the end of the program: the parts of CApplication that run the main
// window's life.

#include "app/Application.h"

#include "app/CalibrationDialog.h"
#include "app/res/Resource.h"
#include "base/Assert.h"
#include "camera/Camera.h"
#include "content/ContentPlatform.h"
#include "history/History.h"
#include "net/Log.h"
#include "platform/device/Power.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Program.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Window.h"
#include "recognition/Recognition.h"
#include "recognition/ScanResult.h"
#include "settings/Settings.h"

#include <cstdlib>

namespace {

// The splash screen stays for three seconds.
constexpr UINT kSplashMs = 3000;
constexpr int kTitleLength = 100;
// Hide the task bar and the input-panel button; and show them again, with the
// start icon, when the program ends.
constexpr DWORD kFullScreenOn = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON;
constexpr DWORD kFullScreenOff = SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON;

const char16_t kStartupFailed[] = u"Ошибка инициализации";
const char16_t kCameraFailed[] = u"Ошибка инициализации камеры";
const char16_t kDecoderFailed[] = u"Ошибка инициализации декодера";
const char16_t kErrorCaption[] = u"Ошибка";
const char16_t kStatusText[] = u"Открытие камеры...";

bool CreateMainMenuBar(HWND hWnd, HINSTANCE hInstance) {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = hWnd;
    mbi.dwFlags = SHCMBF_HMENU;
    mbi.nToolBarId = IDM_MAIN;
    mbi.hInstRes = hInstance;
    return SHCreateMenuBar(&mbi) != FALSE;
}

// "UseIE" is read the first time anybody asks for it.
bool QueryUseIE() {
    if (!g_bUseIELoaded) LoadUseIE();
    return g_bUseIE;
}

// Tests make the worker thread fail to start by setting this.
bool WorkerThreadRefused() {
    const char* psz = std::getenv("MOXEL_TEST_REFUSE_WORKER_THREAD");
    return psz != nullptr && *psz != '\0';
}

// What content items and the worker need of the program before any item acts:
// the actions' platform, the window that results go to, the store they are
// offered to, and the "UseIE" setting.
void ConnectContent(HWND hWnd) {
    InstallContentPlatform();
    SetUseIEQuery(QueryUseIE);
    SetContentMainWindow(hWnd);
    SetScanResultHistory(&g_History);
}

}  // namespace

bool CApplication::Init(HINSTANCE hInstance, int nCmdShow) {
    SHInitExtraControls();
    char16_t szTitle[kTitleLength];
    char16_t szClass[kTitleLength];
    LoadStringW(hInstance, IDS_TITLE, szTitle, kTitleLength);
    LoadStringW(hInstance, IDS_WINDOW_CLASS, szClass, kTitleLength);

    // A second start only brings the running program forward.
    if (HWND hRunning = FindWindowW(szClass, szTitle)) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(hRunning) | 1));
        return false;
    }

    const char16_t* pszFailure = nullptr;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = szClass;
    if (RegisterClassW(&wc))
        m_hWnd = CreateWindowExW(0, szClass, szTitle, WS_VISIBLE | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, this);
    if (!m_hWnd) pszFailure = kStartupFailed;

    if (!pszFailure) {
        ConnectContent(m_hWnd);
        // From outside (a script, closing the desktop window) the program ends
        // as "Выход" ends it.
        HWND hMain = m_hWnd;
        SetQuitHandler([hMain] {
            if (!PostMessageW(hMain, WM_COMMAND, MAKEWPARAM(ID_EXIT, 0), 0)) PostQuitMessage(0);
        });
        ShowWindow(m_hWnd, nCmdShow);
        SHFullScreen(m_hWnd, kFullScreenOn);
        m_Splash.m_hWndParent = m_hWnd;
        m_Splash.Create();
        m_nSplashTimer = static_cast<UINT>(SetTimer(m_hWnd, kSplashTimerId, kSplashMs, nullptr));
        if (g_Log.m_bUploadEnabled) LogSystemInfo(g_Log);
        if (!CreateMainMenuBar(m_hWnd, hInstance)) pszFailure = kStartupFailed;
    }
    if (!pszFailure) {
        PaintStatus();
        g_Camera.SetPreviewOwner(m_hWnd);
        if (!g_Camera.Start()) pszFailure = kCameraFailed;
    }
    if (!pszFailure) {
        SetFocus(m_hWnd);
        // The program runs without power notifications when their thread cannot
        // be made; only a missing stop event is a failure.
        StartPowerThread();
        if (!m_hPowerStopEvent) pszFailure = kStartupFailed;
        else if (!StartRecognition()) pszFailure = kDecoderFailed;
    }
    if (pszFailure) {
        MessageBoxW(m_hWnd, pszFailure, kErrorCaption, MB_OK);
        Shutdown();
    }
    // FIXME: set g_UpdateChecker.m_hCheckEvent here, success or not, once the
    // update check exists: it runs once at every start.
    return pszFailure == nullptr;
}

bool CApplication::StartPowerThread() {
    m_hPowerStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hPowerStopEvent) return false;
    m_hPowerThread = CreateThread(nullptr, 0, PowerThreadProc, this, 0, nullptr);
    return m_hPowerThread != nullptr;
}

bool CApplication::StartRecognition() {
    PowerPolicyNotify(PPN_UNATTENDEDMODE, 1);
    g_Recognition.LoadSound();
    g_Recognition.m_pFrameSource = &g_Camera;
    if (!WorkerThreadRefused())
        g_Recognition.m_hThread = CreateThread(nullptr, 0, RecognitionThread, &g_Recognition, 0, nullptr);
    return g_Recognition.m_hThread != nullptr;
}

void CApplication::StopPowerThread() {
    if (!m_hPowerStopEvent) return;
    SetEvent(m_hPowerStopEvent);
    if (m_hPowerThread) {
        WaitForSingleObject(m_hPowerThread, INFINITE);
        CloseHandle(m_hPowerThread);
    }
    CloseHandle(m_hPowerStopEvent);
    m_hPowerThread = nullptr;
    m_hPowerStopEvent = nullptr;
}

void CApplication::Shutdown() {
    m_bShutDown = true;
    ResetEvent(g_Recognition.m_hRunEvent);
    if (g_Camera.m_bStarted) g_Camera.Release();
    if (m_hWnd) SHFullScreen(m_hWnd, kFullScreenOff);
    StopPowerThread();
    PowerPolicyNotify(PPN_UNATTENDEDMODE, 0);
}

void CApplication::Exit() {
    Shutdown();
    PostQuitMessage(0);
}

void CApplication::EndRun() {
    if (!m_bShutDown) Shutdown();
    // A result found now goes to no window: nobody would handle it.
    SetContentMainWindow(nullptr);
    g_Recognition.Exit();
}

void CApplication::Activate(bool bActive) {
    if (!bActive) {
        ResetEvent(g_Recognition.m_hRunEvent);
        if (!m_bCalibrating && g_Camera.m_bStarted) g_Camera.Release();
        return;
    }
    // Closing the last dialog while the program ends activates the main window
    // once more; that must not bring the camera and recognition back.
    if (m_bShutDown) return;
    PaintStatus();
    if (!m_bCalibrating) g_Camera.Restart();
    SetFocus(m_hWnd);
    SetEvent(g_Recognition.m_hRunEvent);
}

void CApplication::PaintStatus() {
    if (!m_hWnd) return;
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(m_hWnd, &ps);
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, RGB(255, 255, 255));
    DrawTextW(hDC, kStatusText, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(m_hWnd, &ps);
}

void CApplication::OnSplashTimer() {
    ASSERT(m_Splash.m_hWnd != NULL);
    if (m_Splash.m_hWnd) DestroyWindow(m_Splash.m_hWnd);
    m_Splash.m_hWnd = nullptr;
    KillTimer(m_hWnd, m_nSplashTimer);
    if (m_bFirstRun) {
        RunTutorial();
        RunCalibration();
    }
}

void CApplication::RunTutorial() {
    CTutorialDialog dialog;
    dialog.m_hWndParent = m_hWnd;
    dialog.DoModal();
}

void CApplication::RunCalibration() {
    // The graph keeps running while the dialog is open: it measures the motion.
    m_bCalibrating = true;
    CCalibrationDialog dialog;
    dialog.m_hWndParent = m_hWnd;
    int nResult = dialog.DoModal();
    m_bCalibrating = false;
    if (nResult == IDOK) g_Camera.SetOrientation(dialog.m_nFlags);
}
