/*
 * Builds dialogs from templates, runs their message handling and moves the focus among their
 * controls. Both creation calls go through CreateDialogWindow, which makes the hidden dialog,
 * stores its procedure, creates the controls and sends WM_INITDIALOG; the modal call then enters
 * RunModalLoop, while the modeless one returns the handle at once. DialogWindowProc offers each
 * message to the stored procedure first and handles it itself only on a zero answer. EndDialog
 * leaves the result in the dialog's data, where the modal loop picks it up. Template sizes are
 * scaled by the system font's measurements.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/BuiltinClasses.h"
#include "platform/ui/DialogInternal.h"
#include "platform/ui/Font.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

using namespace ui;

namespace ui {

namespace {

int DialogBaseX() {
    // The average width of the Latin letters, as the phone's dialog manager
    // measures its font.
    static const std::u16string s_strAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int nWidth = CTextRenderer::Get().Width(s_strAlphabet, SystemFontPixels());
    // Of the 52 letters, the division by 26 gives twice the average, and adding 1 before halving
    // rounds it: a width of 364 gives 14, then 15 / 2 = 7.
    return std::max(1, (nWidth / 26 + 1) / 2);
}

int DialogBaseY() { return std::max(1, CTextRenderer::Get().LineHeight(SystemFontPixels())); }

// Four horizontal units make one average letter and eight vertical units one text line. The
// division truncates: with a base of 7, 10 units become 70 / 4 = 17 pixels.
int ToPixelsX(int n) { return n * DialogBaseX() / 4; }
int ToPixelsY(int n) { return n * DialogBaseY() / 8; }

bool IsTabStop(CWindowData* p) {
    if (!p || !(p->m_dwStyle & WS_VISIBLE) || (p->m_dwStyle & WS_DISABLED)) return false;
    // Buttons and list boxes count as stops even without WS_TABSTOP in their style.
    return (p->m_dwStyle & WS_TABSTOP) || p->m_eKind == EWindowKind::Button || p->m_eKind == EWindowKind::ListBox;
}

}  // namespace

// Takes either a control, whose siblings are searched, or a parentless dialog, whose own children
// are. Stops follow the order of m_vChildren, which is looked up anew on each call, so controls
// hidden or disabled since the last move drop out.
bool MoveDialogFocus(HWND hFrom, bool bForward) {
    HWND hNext = nullptr;
    {
        CLockedWindow pFrom{hFrom};
        if (!pFrom) return false;
        CWindowData* pDialog = pFrom->m_hParent ? pFrom.Find(pFrom->m_hParent) : pFrom.Get();
        if (!pDialog) return false;
        std::vector<HWND> vStops;
        for (HWND h : pDialog->m_vChildren)
            if (IsTabStop(pFrom.Find(h))) vStops.push_back(h);
        if (vStops.empty()) return false;
        auto it = std::find_if(vStops.begin(), vStops.end(), [&](HWND h) { return HandleKey(h) == HandleKey(hFrom); });
        // The starting window is not a stop itself, as when the dialog passes its own handle:
        // forward enters at the first stop, backward at the last.
        if (it == vStops.end()) {
            hNext = bForward ? vStops.front() : vStops.back();
        } else if (bForward) {
            // The focus does not wrap round; at either end the caller gets false and the focus
            // stays.
            if (it + 1 == vStops.end()) return false;
            hNext = *(it + 1);
        } else {
            if (it == vStops.begin()) return false;
            hNext = *(it - 1);
        }
    }
    // Called after the block above has released the window lock.
    SetFocus(hNext);
    return true;
}

LRESULT DialogWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto pfnDialog = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hWnd, DWL_DLGPROC));
    // Cleared before each call so that a result left by an earlier message is not returned for
    // this one.
    SetWindowLongPtrW(hWnd, DWL_MSGRESULT, 0);
    INT_PTR nResult = pfnDialog ? pfnDialog(hWnd, uMsg, wParam, lParam) : FALSE;
    if (nResult) {
        LONG_PTR nMsgResult = GetWindowLongPtrW(hWnd, DWL_MSGRESULT);
        // WM_INITDIALOG returns the procedure's own answer, because CreateDialogWindow uses it to
        // decide about the focus. For other messages a nonzero DWL_MSGRESULT takes precedence.
        return (uMsg == WM_INITDIALOG || !nMsgResult) ? nResult : nMsgResult;
    }
    switch (uMsg) {
    case WM_CLOSE:
        // Closing becomes a Cancel command, so the dialog procedure decides whether and how the
        // dialog ends.
        PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) MoveDialogFocus(hWnd, wParam == VK_DOWN);
        return 0;
    case WM_INITDIALOG:
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

}  // namespace ui

namespace {

void CreateControls(HWND hDlg, HINSTANCE hInstance, const DLGTEMPLATEW* pTemplate) {
    for (int i = 0; i < pTemplate->nItems && pTemplate->pItems; ++i) {
        const DLGITEMTEMPLATEW& item = pTemplate->pItems[i];
        // Each control is forced to be a child, whatever the template's style says. An item whose
        // window can't be made is skipped and the rest are still created.
        HWND hItem = CreateWindowRecord(item.pszClass, 0, item.pszText, (item.style | WS_CHILD) & ~WS_POPUP,
                                        ToPixelsX(item.x), ToPixelsY(item.y), ToPixelsX(item.cx), ToPixelsY(item.cy),
                                        hDlg, item.id, hInstance);
        if (!hItem) continue;
        // Set before WM_CREATE is sent, so the control's procedure can already find the image id
        // there.
        if (CLockedWindow p{hItem}; CControlData* pControl = p.As<CControlData>()) pControl->m_nImageId = item.nImageId;
        CREATESTRUCTW cs{};
        cs.hInstance = hInstance;
        cs.hwndParent = hDlg;
        cs.style = static_cast<LONG>(item.style);
        cs.lpszName = item.pszText;
        cs.lpszClass = item.pszClass;
        CallProcedure(hItem, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
        FinishCreate(hItem);
    }
}

HWND FirstTabStop(HWND hDlg) {
    CLockedWindow p{hDlg};
    if (!p) return nullptr;
    for (HWND h : p->m_vChildren)
        if (IsTabStop(p.Find(h))) return h;
    return nullptr;
}

// Returns the dialog still hidden, since WS_VISIBLE is taken out of the style; showing it is left
// to the caller. Dropping WS_CHILD keeps it a top-level window.
HWND CreateDialogWindow(HINSTANCE hInstance, const DLGTEMPLATEW* pTemplate, HWND hWndParent, DLGPROC pfnDialog,
                        LPARAM lInitParam) {
    if (!pTemplate) return nullptr;
    RegisterBuiltinClasses();
    DWORD dwStyle = pTemplate->style & ~(WS_CHILD | WS_VISIBLE);
    HWND hDlg = CreateWindowRecord(u"#32770", 0, nullptr, dwStyle, 0, 0, ToPixelsX(pTemplate->cx),
                                   ToPixelsY(pTemplate->cy), hWndParent, 0, hInstance);
    if (!hDlg) return nullptr;
    // Must come before WM_INITDIALOG, as DialogWindowProc reads the procedure from this slot on
    // every message.
    SetWindowLongPtrW(hDlg, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(pfnDialog));
    CreateControls(hDlg, hInstance, pTemplate);
    HWND hFirst = FirstTabStop(hDlg);
    // A dialog that answers TRUE gets the focus on its first tab stop, unless
    // it moved the focus itself.
    if (CallProcedure(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(hFirst), lInitParam) && hFirst) {
        // Only the remembered focus is set here, and only if it names no existing window yet. The
        // window is looked up again because the dialog procedure has just run and may have
        // destroyed it.
        if (CLockedWindow p{hDlg}; p && !p.Find(p->m_hLastFocus)) p->m_hLastFocus = hFirst;
    }
    FinishCreate(hDlg);
    return hDlg;
}

}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATEW* pTemplate, HWND hWndParent,
                                DLGPROC pfnDialog, LPARAM lInitParam) {
    HWND hDlg = CreateDialogWindow(hInstance, pTemplate, hWndParent, pfnDialog, lInitParam);
    if (!hDlg) return -1;
    // A dialog destroyed without EndDialog answers -1, as a failed one does.
    return RunModalLoop(hDlg, IDCANCEL, -1);
}

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATEW* pTemplate, HWND hWndParent,
                                DLGPROC pfnDialog, LPARAM lInitParam) {
    HWND hDlg = CreateDialogWindow(hInstance, pTemplate, hWndParent, pfnDialog, lInitParam);
    // A valid handle implies a template, since CreateDialogWindow returns null without one.
    if (hDlg && (pTemplate->style & WS_VISIBLE)) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

// Hides the dialog but does not destroy it here. The result is stored before the wake-up message
// is posted, so the loop finds it when it wakes; a second call replaces the first result.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    {
        CLockedWindow p{hDlg};
        CDialogData* pDialog = p.As<CDialogData>();
        if (!pDialog) return FALSE;
        pDialog->m_modal = CModalData{true, nResult};
    }
    ShowWindow(hDlg, SW_HIDE);
    // Wakes the dialog's loop, which checks the flag after each message.
    PostMessageW(hDlg, WM_NULL, 0, 0);
    return TRUE;
}

// Scales each edge separately. With bases of 7 and 16, the rectangle (4, 8, 40, 16) becomes (7,
// 16, 70, 32).
BOOL MapDialogRect(HWND hDlg, RECT* pRect) {
    if (!pRect || !IsWindow(hDlg)) return FALSE;
    *pRect = RECT{ToPixelsX(pRect->left), ToPixelsY(pRect->top), ToPixelsX(pRect->right), ToPixelsY(pRect->bottom)};
    return TRUE;
}
