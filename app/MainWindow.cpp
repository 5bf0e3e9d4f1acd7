// The main window's procedure, its menu commands and menu states, and what it
// does with the results that other threads hand it.

#include "app/Application.h"

#include "app/HistoryDialog.h"
#include "app/ResultsDialog.h"
#include "app/res/Resource.h"
#include "camera/Camera.h"
#include "content/ContentPlatform.h"
#include "content/ContentSettings.h"
#include "content/TaggedData.h"
#include "history/History.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Window.h"
#include "recognition/Recognition.h"
#include "settings/Settings.h"

#include <string>

namespace {

// The update boxes' texts and caption are loaded into buffers of these sizes.
constexpr int kUpdateTextLength = 128;
// LoadStringW counts in characters and cuts what does not fit, so a caption shows at most 31
// characters and its terminator.
constexpr int kUpdateCaptionLength = 32;

// Each path starts with a slash because OpenServerPage puts nothing between the host and the path.
constexpr char16_t kInvitePath[] = u"/m/invite";
constexpr char16_t kHelpPath[] = u"/m/help";
constexpr char16_t kSupportPath[] = u"/m/support";

// MF_BYCOMMAND has the menu look the item up by its command id, so the order of the items in the
// menu does not matter.
UINT CheckedIf(bool b) { return MF_BYCOMMAND | (b ? MF_CHECKED : MF_UNCHECKED); }

}  // namespace

// Each message is unpacked here and handed to the CApplication whose pointer the window carries in
// its user data. That pointer is the last argument Init gives to CreateWindowExW, and WM_CREATE
// stores it before any other case can use it.
LRESULT MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        auto pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
        // Activation comes before CreateWindowExW returns: the handle is needed now.
        if (auto pApp = static_cast<CApplication*>(pCreate->lpCreateParams)) pApp->m_hWnd = hWnd;
        return 0;
    }
    auto pApp = reinterpret_cast<CApplication*>(GetWindowLongPtrW(hWnd, GWL_USERDATA));
    // Some messages arrive before WM_CREATE has stored the pointer; they get the default handling.
    if (!pApp) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_DESTROY:
        // Shutdown comes before the quit message, so the camera is released and the power thread
        // stopped while the message loop still exists.
        pApp->Shutdown();
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        // The high word of wParam tells whether the window is minimised, so only the low word is
        // compared. Activation by a click and by other means both count as active.
        pApp->Activate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_PAINT:
        // PaintStatus must run BeginPaint and EndPaint: they validate the window, and without them
        // WM_PAINT would keep coming.
        pApp->PaintStatus();
        return 0;
    case WM_KEYUP:
        // The release of the Down key never reaches the default procedure.
        if (wParam == VK_DOWN) return 0;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    case WM_COMMAND:
        // The low word is the command id. The quit handler set in Init posts ID_EXIT through this
        // same case.
        return pApp->OnCommand(LOWORD(wParam));
    case WM_TIMER:
        if (wParam == kSplashTimerId) pApp->OnSplashTimer();
        return 0;
    case WM_INITMENUPOPUP:
        pApp->OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
        return 0;
    case WM_SCAN_RESULT:
        // The message carries the item's pointer itself, not a copy of the item.
        pApp->OnScanResult(reinterpret_cast<CTaggedData*>(wParam));
        return 0;
    case WM_POWER_STATE:
        // The power thread posts 1 to resume and 0 to pause, so a power change takes the same path
        // as the window gaining or losing activation.
        pApp->Activate(wParam == 1);
        return 0;
    case WM_UPDATE_RESULT:
        pApp->OnUpdateResult(wParam == 1, reinterpret_cast<const char16_t*>(lParam));
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

LRESULT CApplication::OnCommand(UINT nId) {
    // Ids outside the menu's range are dropped before the switch, and the answer is 0 whether or
    // not a command was handled.
    if (nId < ID_FIRST_COMMAND || nId > ID_LAST_COMMAND) return 0;
    switch (nId) {
    case ID_EXIT:
        Exit();
        break;
    case ID_HISTORY: {
        CHistoryDialog dialog(g_History);
        dialog.m_hWndParent = m_hWnd;
        // DoModal returns only when the dialog has closed, so the dialog can live on the stack.
        dialog.DoModal();
        break;
    }
    case ID_INVITE:
        OpenServerPage(kInvitePath);
        break;
    case ID_MACRO:
        g_Camera.SetMacro(!g_Camera.m_bMacro);
        break;
    case ID_SOUND:
        // The sound flag is a number, not a bool: any value but 0 becomes 0, and 0 becomes 1.
        g_Recognition.m_bSound = g_Recognition.m_bSound ? 0 : 1;
        break;
    case ID_SAVE_HISTORY:
        g_History.m_bEnabled = !g_History.m_bEnabled;
        break;
    case ID_USE_IE:
        // The switch inverts the current value, so the stored one has to be loaded first. If it
        // was saved as on, loading gives true and the command then sets false.
        if (!g_bUseIELoaded) LoadUseIE();
        SetUseIE(!g_bUseIE);
        break;
    case ID_CALIBRATION:
        RunCalibration();
        break;
    case ID_UPDATE:
        // Remembers that the user asked, which lets OnUpdateResult answer even when there is
        // nothing newer.
        m_bUpdateRequested = true;
        // FIXME: set g_UpdateChecker.m_hCheckEvent once the update check exists;
        // until then nothing answers and nothing is shown.
        break;
    case ID_HELP:
        OpenServerPage(kHelpPath);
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
    case ID_SUPPORT:
        OpenServerPage(kSupportPath);
        break;
    default:
        break;
    }
    return 0;
}

void CApplication::OpenServerPage(const char16_t* pszPath) {
    // The named string keeps the characters alive until OpenURL returns.
    const std::u16string strAddress = u"http://" + GetProductServerHost() + pszPath;
    OpenURL(strAddress.c_str(), false);
}

// The states are worked out afresh whenever a popup opens, so OnCommand changes only the settings
// and never touches the menu.
void CApplication::OnInitMenuPopup(HMENU hMenu) {
    // Macro mode needs a camera that reports a focus range; without one the
    // item stays grey.
    EnterCriticalSection(&g_Camera.m_csCamera);
    // Both values are read under one lock so that they belong together, and the lock is left
    // before the menu calls.
    bool bFocusRange = g_Camera.HasFocusRange();
    bool bMacro = g_Camera.m_bMacro;
    LeaveCriticalSection(&g_Camera.m_csCamera);
    if (bFocusRange)
        CheckMenuItem(hMenu, ID_MACRO, CheckedIf(bMacro));
    else
        EnableMenuItem(hMenu, ID_MACRO, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(hMenu, ID_SOUND, CheckedIf(g_Recognition.m_bSound != 0));
    CheckMenuItem(hMenu, ID_SAVE_HISTORY, CheckedIf(g_History.m_bEnabled));
    // The menu may be opened before anything else has asked for this setting.
    if (!g_bUseIELoaded) LoadUseIE();
    CheckMenuItem(hMenu, ID_USE_IE, CheckedIf(g_bUseIE));
}

// An item with a direct action acts at once, and any other is shown in the modal results dialog.
// Once Shutdown has run, a result still waiting in the queue is dropped, so no dialog opens while
// the program ends. The item is not deleted here.
void CApplication::OnScanResult(CTaggedData* pItem) {
    if (!pItem || m_bShutDown) return;
    if (pItem->IsDirectAction())
        pItem->DoAction();
    else
        CResultsDialog::Run(m_hWnd, pItem);
}

void CApplication::OnUpdateResult(bool bNewer, const char16_t* pszAddress) {
    HINSTANCE hInstance = g_hInstance;
    char16_t szCaption[kUpdateCaptionLength];
    char16_t szText[kUpdateTextLength];
    LoadStringW(hInstance, IDS_UPDATE_CAPTION, szCaption, kUpdateCaptionLength);
    if (!bNewer) {
        // A check the user did not ask for ends silently when it finds nothing newer; a newer
        // version is announced either way.
        if (!m_bUpdateRequested) return;
        LoadStringW(hInstance, IDS_NO_UPDATE, szText, kUpdateTextLength);
        MessageBoxW(m_hWnd, szText, szCaption, MB_OK);
        // The request has been answered, so a later unasked check is silent again.
        m_bUpdateRequested = false;
        return;
    }
    LoadStringW(hInstance, IDS_UPDATE_AVAILABLE, szText, kUpdateTextLength);
    // Any answer but OK leaves the program running as before.
    if (MessageBoxW(m_hWnd, szText, szCaption, MB_OKCANCEL) != IDOK) return;
    OpenURL(pszAddress ? pszAddress : u"", true);
    // The same two steps as Exit: accepting the update opens the address and then ends this
    // program.
    Shutdown();
    PostQuitMessage(0);
}
