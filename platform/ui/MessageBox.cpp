#include "platform/ui/MessageBox.h"

#include "platform/fs/DeviceFs.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <filesystem>
#include <system_error>

using namespace ui;

namespace {

constexpr int kMargin = 8;

struct CBoxState {
    bool m_bOk = false;
    std::u16string m_strCaption;
    std::u16string m_strText;
    int m_nBackId = IDOK;
};

CBoxState BoxOf(HWND hWnd) {
    CBoxState s;
    CWindowTable& table = CWindowTable::Get();
    std::lock_guard lock(table.m_cs);
    CWindowData* p = table.Find(hWnd);
    if (!p) return s;
    s.m_bOk = true;
    s.m_strCaption = p->m_strCaption;
    s.m_strText = p->m_strText;
    s.m_nBackId = static_cast<int>(p->m_uBoxType);
    return s;
}

void EndBox(HWND hWnd, int nId) {
    CWindowTable& table = CWindowTable::Get();
    std::lock_guard lock(table.m_cs);
    if (CWindowData* p = table.Find(hWnd); p && !p->m_bDialogEnded) {
        p->m_bDialogEnded = true;
        p->m_nDialogResult = nId;
    }
}

bool BoxEnded(HWND hWnd, int& nResult) {
    CWindowTable& table = CWindowTable::Get();
    std::lock_guard lock(table.m_cs);
    CWindowData* p = table.Find(hWnd);
    if (!p) return true;
    nResult = static_cast<int>(p->m_nDialogResult);
    return p->m_bDialogEnded;
}

void PaintBox(HWND hWnd) {
    CBoxState s = BoxOf(hWnd);
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(hWnd, &ps);
    RECT rc;
    GetClientRect(hWnd, &rc);
    int nLine = CTextRenderer::Get().LineHeight(SystemFontPixels());
    RECT rcCaption{0, 0, rc.right, nLine + kMargin};
    FillRect(hDC, &rcCaption, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT rcCaptionText = rcCaption;
    InflateRect(&rcCaptionText, -kMargin, 0);
    DrawTextW(hDC, s.m_strCaption.c_str(), -1, &rcCaptionText, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SetTextColor(hDC, GetSysColor(COLOR_WINDOWTEXT));
    RECT rcText{kMargin, rcCaption.bottom + kMargin, rc.right - kMargin, rc.bottom - SoftKeyBarHeight() - kMargin};
    DrawTextW(hDC, s.m_strText.c_str(), -1, &rcText, DT_WORDBREAK | DT_CENTER | DT_END_ELLIPSIS);
    EndPaint(hWnd, &ps);
}

}  // namespace

namespace ui {

LRESULT MessageBoxProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT:
        PaintBox(hWnd);
        return 0;
    case WM_COMMAND:
        EndBox(hWnd, LOWORD(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) EndBox(hWnd, IDOK);
        else if (wParam == VK_TBACK) EndBox(hWnd, BoxOf(hWnd).m_nBackId);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

int RunModalBox(HWND hOwner, const std::u16string& strCaption, const std::u16string& strText, const CBoxKey* pKeys,
                int nKeys, int nBackId, int nQuitResult) {
    RegisterBuiltinClasses();
    HWND hBox = CreateWindowRecord(u"#MESSAGEBOX", 0, strText.c_str(), 0, 0, 0, ScreenWidth(), ScreenHeight(),
                                   IsWindow(hOwner) ? hOwner : nullptr, 0, nullptr);
    if (!hBox) return 0;
    {
        CWindowTable& table = CWindowTable::Get();
        std::lock_guard lock(table.m_cs);
        if (CWindowData* p = table.Find(hBox)) {
            p->m_strCaption = strCaption;
            p->m_uBoxType = static_cast<UINT>(nBackId);
        }
    }
    MENUITEMTEMPLATEW items[2]{};
    for (int i = 0; i < nKeys && i < 2; ++i) items[i] = MENUITEMTEMPLATEW{MF_STRING, static_cast<UINT>(pKeys[i].m_nId),
                                                                          pKeys[i].m_pszText, nullptr, 0};
    MENUTEMPLATEW menu{items, nKeys < 2 ? nKeys : 2};
    CreateSoftKeyBar(hBox, LoadMenuIndirectW(&menu), true);
    FinishCreate(hBox);
    HWND hTopOwner = GetWindow(hBox, GW_OWNER);
    bool bReenable = hTopOwner && IsWindowEnabled(hTopOwner);
    if (bReenable) EnableWindow(hTopOwner, FALSE);
    ShowWindow(hBox, SW_SHOW);
    int nResult = 0;
    while (!BoxEnded(hBox, nResult)) {
        MSG msg;
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            nResult = nQuitResult;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (bReenable) EnableWindow(hTopOwner, TRUE);
    DestroyWindow(hBox);
    return nResult;
}

}  // namespace ui

int MessageBoxW(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType) {
    std::u16string strText(pszText ? pszText : u"", WideLength(pszText));
    std::u16string strCaption(pszCaption ? pszCaption : u"", WideLength(pszCaption));
    if ((uType & MB_TYPEMASK) == MB_OKCANCEL) {
        static const CBoxKey s_Keys[] = {{u"OK", IDOK}, {u"Отмена", IDCANCEL}};
        return RunModalBox(hWnd, strCaption, strText, s_Keys, 2, IDCANCEL, IDCANCEL);
    }
    static const CBoxKey s_Key[] = {{u"OK", IDOK}};
    return RunModalBox(hWnd, strCaption, strText, s_Key, 1, IDOK, IDOK);
}

namespace {

// The folder that saved texts go to, as the device names it.
constexpr const char16_t* kSaveFolder = u"\\My Documents";

std::u16string ProposeSavePath() {
    // The first free number; the bound keeps a folder full of such names from
    // making this loop long.
    constexpr int kMaxTries = 1000;
    for (int n = 1; n < kMaxTries; ++n) {
        std::u16string strPath = std::u16string(kSaveFolder) + u"\\Текст " + ToU16(std::to_string(n)) + u".txt";
        std::filesystem::path pathHost;
        std::error_code ec;
        if (!DevicePathToHost(strPath, &pathHost) || !std::filesystem::exists(pathHost, ec)) return strPath;
    }
    return std::u16string(kSaveFolder) + u"\\Текст.txt";
}

}  // namespace

BOOL GetSaveFileNameW(OPENFILENAMEW* pOpen) {
    if (!pOpen || !pOpen->lpstrFile || pOpen->nMaxFile == 0) return FALSE;
    std::u16string strPath(pOpen->lpstrFile, WideLength(pOpen->lpstrFile));
    if (strPath.empty()) strPath = ProposeSavePath();
    if (strPath.size() + 1 > pOpen->nMaxFile) return FALSE;
    std::u16string strTitle = pOpen->lpstrTitle ? std::u16string(pOpen->lpstrTitle, WideLength(pOpen->lpstrTitle))
                                                : std::u16string(u"Сохранить как");
    static const CBoxKey s_Keys[] = {{u"Сохранить", IDOK}, {u"Отмена", IDCANCEL}};
    if (RunModalBox(pOpen->hwndOwner, strTitle, strPath, s_Keys, 2, IDCANCEL, IDCANCEL) != IDOK) return FALSE;
    std::copy(strPath.begin(), strPath.end(), pOpen->lpstrFile);
    pOpen->lpstrFile[strPath.size()] = 0;
    std::size_t nSlash = strPath.rfind(u'\\');
    pOpen->nFileOffset = static_cast<WORD>(nSlash == std::u16string::npos ? 0 : nSlash + 1);
    std::size_t nDot = strPath.rfind(u'.');
    pOpen->nFileExtension =
        static_cast<WORD>(nDot == std::u16string::npos || nDot < pOpen->nFileOffset ? 0 : nDot + 1);
    return TRUE;
}
