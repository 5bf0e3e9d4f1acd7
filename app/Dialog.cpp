/*
 * Connects C++ dialog objects to windows made from dialog resources, and implements the splash,
 * about and tutorial screens. DoModal and Create pass the object as the creation parameter;
 * DialogProc stores it with the window on WM_INITDIALOG and from then on turns messages into
 * virtual calls. The soft-key bar and the full-screen size are set up before OnInitDialog, so that
 * an override can already call ArrangeControls there. The tutorial makes its own three bars
 * instead and switches between them as the page changes.
 */
#include "app/Dialog.h"

#include "app/res/Resource.h"
#include "base/Assert.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Window.h"

#include <string>

HINSTANCE g_hInstance = nullptr;

namespace {

// Space kept free between the controls and the edges of the dialog.
constexpr int kControlInset = 10;

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;
constexpr int kVersionBuild = 263;

const DLGTEMPLATEW* FindTemplate(int nId) {
    HRSRC hRes = FindResourceW(g_hInstance, MAKEINTRESOURCEW(static_cast<unsigned>(nId)), RT_DIALOG);
    if (!hRes) return nullptr;
    return static_cast<const DLGTEMPLATEW*>(LockResource(LoadResource(g_hInstance, hRes)));
}

// Widening char by char is enough, since std::to_string gives only ASCII digits and a minus sign.
std::u16string Number(int n) {
    std::string str = std::to_string(n);
    return std::u16string(str.begin(), str.end());
}

}  // namespace

int CDialogBase::DoModal() {
    const DLGTEMPLATEW* pTemplate = FindTemplate(GetTemplateId());
    if (!pTemplate) return -1;
    return static_cast<int>(DialogBoxIndirectParamW(g_hInstance, pTemplate, m_hWndParent, DialogProc,
                                                    reinterpret_cast<LPARAM>(this)));
}

bool CDialogBase::Create() {
    ASSERT(m_hWnd == NULL);
    const DLGTEMPLATEW* pTemplate = FindTemplate(GetTemplateId());
    if (!pTemplate) return false;
    // DialogProc has already set m_hWnd by the time this returns, because WM_INITDIALOG arrives
    // during the creation and OnInitDialog needs the handle.
    m_hWnd = CreateDialogIndirectParamW(g_hInstance, pTemplate, m_hWndParent, DialogProc,
                                        reinterpret_cast<LPARAM>(this));
    return m_hWnd != nullptr;
}

HWND CDialogBase::CreateSoftKeyBar(int nMenuId) {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = m_hWnd;
    // This flag makes the shell read nToolBarId as the identifier of a menu resource.
    mbi.dwFlags = SHCMBF_HMENU;
    mbi.nToolBarId = static_cast<UINT>(nMenuId);
    mbi.hInstRes = g_hInstance;
    return SHCreateMenuBar(&mbi) ? mbi.hwndMB : nullptr;
}

INT_PTR CDialogBase::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        auto pDialog = reinterpret_cast<CDialogBase*>(lParam);
        SetWindowLongPtrW(hWnd, DWL_USER, lParam);
        if (!pDialog) return TRUE;
        pDialog->m_hWnd = hWnd;
        // A missing bar is no error: the dialog simply has none.
        if (pDialog->GetMenuBarId() != 0) pDialog->CreateSoftKeyBar(pDialog->GetMenuBarId());
        // Full-screen sizing comes before OnInitDialog because ArrangeControls measures the window
        // as it is at that moment.
        SHINITDLGINFO shidi{SHIDIM_FLAGS, hWnd, SHIDIF_SIZEDLGFULLSCREEN};
        SHInitDialog(&shidi);
        // The -1 given here is what DoModal returns, the same value as for a missing template.
        if (!pDialog->OnInitDialog()) EndDialog(hWnd, -1);
        return TRUE;
    }
    auto pDialog = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(hWnd, DWL_USER));
    // Messages sent before WM_INITDIALOG find the slot still empty; 0 leaves them to the default
    // handling.
    if (!pDialog) return 0;
    switch (uMsg) {
    case WM_COMMAND:
        // OnOK and OnCancel run while the window still exists, so an override can still stop its
        // timer. They return nothing and cannot keep the dialog open.
        if (LOWORD(wParam) == IDOK) {
            pDialog->OnOK();
            EndDialog(hWnd, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            pDialog->OnCancel();
            EndDialog(hWnd, IDCANCEL);
            return TRUE;
        }
        return pDialog->OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_PAINT:
        pDialog->OnPaint();
        // OnMessage sees WM_PAINT too, and its result decides whether the dialog's default
        // handling follows.
        return pDialog->OnMessage(uMsg, wParam, lParam);
    default:
        return pDialog->OnMessage(uMsg, wParam, lParam);
    }
}

void CDialogBase::ArrangeControls(bool bStretch) {
    RECT rc;
    if (!GetWindowRect(m_hWnd, &rc)) return;
    if (HWND hBar = SHFindMenuBar(m_hWnd)) {
        RECT rcBar;
        GetClientRect(hBar, &rcBar);
        // A client rectangle starts at 0, so its bottom is the bar's height.
        rc.bottom -= rcBar.bottom;
    }
    InflateRect(&rc, -kControlInset, -kControlInset);
    int nAvailW = rc.right - rc.left;
    int nAvailH = rc.bottom - rc.top;
    HWND hFirst = GetWindow(m_hWnd, GW_CHILD);
    if (!hFirst) return;
    RECT rcUnion{0, 0, 0, 0};
    // The union starts from the first control. The rectangles are in screen coordinates, but only
    // differences between them are used below, which gives MoveWindow positions relative to the
    // group.
    GetWindowRect(hFirst, &rcUnion);
    for (HWND h = GetWindow(hFirst, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) {
        RECT rcChild;
        GetWindowRect(h, &rcChild);
        UnionRect(&rcUnion, &rcUnion, &rcChild);
    }
    int nGroupW = rcUnion.right - rcUnion.left;
    int nGroupH = rcUnion.bottom - rcUnion.top;
    // A group without extent cannot be scaled (it would divide by zero).
    if (bStretch && (nGroupW <= 0 || nGroupH <= 0)) return;
    // This needs a second pass, since the group's full extent is known only after the first.
    // Example with 220 by 260 available: a group of 100 by 60 is centred with its corner at (220 -
    // 100) / 2 + 10 = 70 and (260 - 60) / 2 + 10 = 110.
    for (HWND h = hFirst; h; h = GetWindow(h, GW_HWNDNEXT)) {
        RECT c;
        GetWindowRect(h, &c);
        if (!bStretch) {
            MoveWindow(h, c.left - rcUnion.left + (nAvailW - nGroupW) / 2 + kControlInset,
                       c.top - rcUnion.top + (nAvailH - nGroupH) / 2 + kControlInset, c.right - c.left,
                       c.bottom - c.top, TRUE);
        } else {
            // Multiplying before dividing keeps the precision of the integers. With 220 available
            // and a group 110 wide, a control 55 in and 40 wide moves to 55 * 220 / 110 + 10 = 120
            // and becomes 80 wide.
            MoveWindow(h, (c.left - rcUnion.left) * nAvailW / nGroupW + kControlInset,
                       (c.top - rcUnion.top) * nAvailH / nGroupH + kControlInset, (c.right - c.left) * nAvailW / nGroupW,
                       (c.bottom - c.top) * nAvailH / nGroupH, TRUE);
        }
    }
}

int CSplashDialog::GetTemplateId() { return IDD_SPLASH; }
int CSplashDialog::GetMenuBarId() { return IDM_SPLASH; }

bool CSplashDialog::OnInitDialog() {
    ArrangeControls(false);
    return true;
}

int CAboutDialog::GetTemplateId() { return IDD_ABOUT; }
int CAboutDialog::GetMenuBarId() { return IDM_BACK; }

std::u16string CAboutDialog::Text() {
    return u"Moxel Сканер\r\n\r\nСканер QR-кодов\r\n\r\nВерсия " + Number(kVersionMajor) + u"." +
           Number(kVersionMinor) + u"." + Number(kVersionBuild);
}

void CAboutDialog::OnPaint() {
    std::u16string strText = Text();
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(m_hWnd, &ps);
    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    RECT rcText{rcClient.left, 0, rcClient.right, 0};
    // This call only measures: DT_CALCRECT sets the rectangle's bottom and draws nothing. In a
    // client area 200 high, a text 80 high is then drawn from 20 to 100.
    DrawTextW(hDC, strText.c_str(), -1, &rcText, DT_CALCRECT | DT_NOCLIP | DT_CENTER);
    int nHeight = rcText.bottom - rcText.top;
    // The block ends at the vertical middle of the dialog.
    int nMiddle = (rcClient.top + rcClient.bottom) / 2;
    RECT rcDraw{rcClient.left, nMiddle - nHeight, rcClient.right, nMiddle};
    DrawTextW(hDC, strText.c_str(), -1, &rcDraw, DT_NOCLIP | DT_CENTER);
    EndPaint(m_hWnd, &ps);
}

int CTutorialDialog::GetTemplateId() { return IDD_TUTORIAL; }
int CTutorialDialog::GetMenuBarId() { return 0; }

const char16_t* CTutorialDialog::PageText(int nPage) {
    static const char16_t* const s_pszPages[kPageCount] = {
        u"Наведите камеру телефона на 2D-код так, чтобы красные рамки видоискателя примерно соответствовали коду.",
        u"Для получения быстрого результата старайтесь не бросать тень на 2D-код. Просто переместите объект или "
        u"телефон так, чтобы 2D-код был лучше освещен.",
        u"Эта версия Сканера может распознавать следующие форматы штрих-кодов:\r\n\r\n- QR-код (Quick response "
        u"code).\r\n- Больше форматов будет в следующих версиях",
    };
    // A page outside 0 to 2 gives null, and OnPaint then draws nothing.
    return nPage >= 0 && nPage < kPageCount ? s_pszPages[nPage] : nullptr;
}

bool CTutorialDialog::OnInitDialog() {
    m_hBarLast = CreateSoftKeyBar(IDM_TUTORIAL_LAST);
    m_hBarMiddle = CreateSoftKeyBar(IDM_TUTORIAL_MIDDLE);
    m_hBarFirst = CreateSoftKeyBar(IDM_TUTORIAL_FIRST);
    // ShowPage uses all three bars, so one that is missing ends the dialog before its first page.
    if (!m_hBarLast || !m_hBarMiddle || !m_hBarFirst) return false;
    ShowPage();
    return true;
}

void CTutorialDialog::ShowPage() {
    ShowWindow(m_hBarFirst, m_nPage == 0 ? SW_SHOW : SW_HIDE);
    ShowWindow(m_hBarMiddle, m_nPage == 1 ? SW_SHOW : SW_HIDE);
    ShowWindow(m_hBarLast, m_nPage == 2 ? SW_SHOW : SW_HIDE);
    m_pszText = PageText(m_nPage);
    // The text is drawn only by OnPaint; erasing the background removes the previous page's text.
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

BOOL CTutorialDialog::OnCommand(int nId, int /*nCode*/) {
    switch (nId) {
    case ID_TUTORIAL_SKIP:
    case ID_TUTORIAL_END:
        // These commands close the dialog directly, so OnCancel is not called, yet DoModal returns
        // the same value as for Cancel.
        EndDialog(m_hWnd, IDCANCEL);
        return TRUE;
    case ID_NEXT:
        // On the last page the command counts as handled but changes nothing, which keeps m_nPage
        // within PageText's range; going back from page 0 is stopped likewise.
        if (m_nPage < kPageCount - 1) {
            ++m_nPage;
            ShowPage();
        }
        return TRUE;
    case ID_TUTORIAL_BACK:
        if (m_nPage >= 1) {
            --m_nPage;
            ShowPage();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void CTutorialDialog::OnPaint() {
    if (!m_pszText) return;
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(m_hWnd, &ps);
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    InflateRect(&rc, -kControlInset, -kControlInset);
    DrawTextW(hDC, m_pszText, -1, &rc, DT_WORDBREAK);
    EndPaint(m_hWnd, &ps);
}
