// The start-up sequence, the status line, the splash screen and the end of
// the program: the parts of CApplication that run the main window.

#include "app/Application.h"

#include "app/res/Resource.h"
#include "base/Assert.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Program.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Window.h"

namespace {

// The splash screen stays for three seconds.
constexpr UINT kSplashMs = 3000;
constexpr int kTitleLength = 100;
// Hide the task bar and the input-panel button; and show them again, with the
// start icon, when the program ends.
constexpr DWORD kFullScreenOn = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON;
constexpr DWORD kFullScreenOff = SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON;

const char16_t kStartupFailed[] = u"Ошибка инициализации";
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
        if (!CreateMainMenuBar(m_hWnd, hInstance)) pszFailure = kStartupFailed;
    }
    if (!pszFailure) {
        PaintStatus();
        SetFocus(m_hWnd);
    }
    if (pszFailure) {
        MessageBoxW(m_hWnd, pszFailure, kErrorCaption, MB_OK);
        Shutdown();
    }
    return pszFailure == nullptr;
}

void CApplication::Shutdown() {
    if (m_hWnd) SHFullScreen(m_hWnd, kFullScreenOff);
}

void CApplication::Exit() {
    Shutdown();
    PostQuitMessage(0);
}

void CApplication::Activate(bool bActive) {
    if (!bActive) return;
    PaintStatus();
    SetFocus(m_hWnd);
}

void CApplication::PaintStatus() {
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
    // FIXME: runs the orientation calibration once its dialog exists; until
    // then the stored orientation stays as it is.
}
