// The main window's procedure and its menu commands.

#include "app/Application.h"
#include "app/res/Resource.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto pApp = reinterpret_cast<CApplication*>(GetWindowLongPtrW(hWnd, GWL_USERDATA));
    switch (uMsg) {
    case WM_CREATE: {
        auto pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
        return 0;
    }
    default:
        break;
    }
    if (!pApp) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_DESTROY:
        pApp->Shutdown();
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        pApp->Activate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_PAINT:
        pApp->PaintStatus();
        return 0;
    case WM_KEYUP:
        // The release of the Down key never reaches the default procedure.
        if (wParam == VK_DOWN) return 0;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    case WM_COMMAND:
        return pApp->OnCommand(LOWORD(wParam));
    case WM_TIMER:
        if (wParam == kSplashTimerId) pApp->OnSplashTimer();
        return 0;
    case WM_INITMENUPOPUP:
        pApp->OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_SCAN_RESULT:
    case WM_UPDATE_RESULT:
        // FIXME: results of the recognition worker and the update check are
        // handled here once those threads exist.
        return 0;
    case WM_POWER_STATE:
        pApp->Activate(wParam == 1);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

LRESULT CApplication::OnCommand(UINT nId) {
    if (nId < ID_FIRST_COMMAND || nId > ID_LAST_COMMAND) return 0;
    switch (nId) {
    case ID_EXIT:
        Exit();
        break;
    case ID_TUTORIAL:
        RunTutorial();
        break;
    case ID_ABOUT: {
        CAboutDialog dialog;
        dialog.m_hWndParent = m_hWnd;
        dialog.DoModal();
        break;
    }
    case ID_CALIBRATION:
        RunCalibration();
        break;
    case ID_UPDATE:
        m_bUpdateRequested = true;
        break;
    default:
        // FIXME: history, invitation, help, support and the settings toggles
        // act once their owners exist.
        break;
    }
    return 0;
}

void CApplication::OnInitMenuPopup(HMENU hMenu) {
    // Without a camera there is no focus range to switch: "Макро" is grey.
    // FIXME: "Звук", "Сохр. историю" and "Использовать IE" get their checks
    // from their owners once those exist.
    EnableMenuItem(hMenu, ID_MACRO, MF_BYCOMMAND | MF_GRAYED);
}
