/*
 * Shows full-screen modal boxes; the save dialog is such a box too, with the proposed path as its
 * text. RunModalBox creates the window, stores caption and Back answer, adds the soft-key bar and
 * runs the modal loop. MessageBoxProc turns keys and commands into an answer, which EndBox leaves
 * in the box's modal data for that loop. The box's data is touched only under the window lock, and
 * painting works from a copy.
 */
#include "platform/ui/MessageBox.h"

#include "platform/fs/DeviceFs.h"
#include "platform/ui/BuiltinClasses.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuInternal.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ModalLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SoftKeyBar.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowPaint.h"
#include "platform/ui/WindowSystem.h"

#include <filesystem>
#include <system_error>

using namespace ui;

namespace {

constexpr int kMargin = 8;

// What the box shows, copied out under the lock.
struct CBoxState {
    std::u16string m_strCaption;
    std::u16string m_strText;
    int m_nBackId = IDOK;
};

CBoxState BoxOf(HWND hWnd) {
    CLockedWindow p{hWnd};
    CMessageBoxData* pBox = p.As<CMessageBoxData>();
    // A window that is gone or is no message box gives an empty state, with IDOK as the Back
    // answer.
    if (!pBox) return {};
    return CBoxState{pBox->m_strCaption, p->m_strText, pBox->m_nBackId};
}

// The first answer counts: a second key pressed before the loop has seen the
// first changes nothing.
void EndBox(HWND hWnd, int nId) {
    CLockedWindow p{hWnd};
    if (CMessageBoxData* pBox = p.As<CMessageBoxData>(); pBox && !pBox->m_modal.m_bEnded)
        pBox->m_modal = CModalData{true, nId};
}

void PaintBox(HWND hWnd) {
    // Copied before any drawing, so the window lock is not held while the texts are laid out.
    CBoxState s = BoxOf(hWnd);
    CWindowPaint paint(hWnd);
    HDC hDC = paint.DC();
    RECT rc = paint.Client();
    int nLine = CTextRenderer::Get().LineHeight(SystemFontPixels());
    // With a 16-pixel line the caption band is 24 pixels high and the text starts at 32. The
    // soft-key bar then takes 24 at the bottom, so on a 320-pixel screen the text ends at 288.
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
}

}  // namespace

namespace ui {

LRESULT MessageBoxProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_COMMAND:
        // A soft key: its identifier is the answer.
        EndBox(hWnd, LOWORD(wParam));
        return 0;
    case WM_KEYDOWN:
        // Enter answers IDOK whichever keys are shown, while Back gives the answer stored for this
        // box. Other keys are swallowed.
        if (wParam == VK_RETURN) EndBox(hWnd, IDOK);
        else if (wParam == VK_TBACK) EndBox(hWnd, BoxOf(hWnd).m_nBackId);
        return 0;
    case WM_PAINT:
        PaintBox(hWnd);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

}  // namespace ui

namespace {

// Runs a full-screen box with a caption, a text and up to two soft keys as a
// modal loop; returns the identifier of the key chosen (or nQuitResult when
// the program quits meanwhile).
struct CBoxKey {
    LPCWSTR m_pszText;
    int m_nId;
};

// pKeys runs from the left soft key to the right, and entries after the second are ignored.
// nBackId answers the Back key.
int RunModalBox(HWND hOwner, const std::u16string& strCaption, const std::u16string& strText, const CBoxKey* pKeys,
                int nKeys, int nBackId, int nQuitResult) {
    RegisterBuiltinClasses();
    // An owner that no longer exists is replaced by null, so the box opens without an owner.
    HWND hBox = CreateWindowRecord(u"#MESSAGEBOX", 0, strText.c_str(), 0, 0, 0, ScreenWidth(), ScreenHeight(),
                                   IsWindow(hOwner) ? hOwner : nullptr, 0, nullptr);
    if (!hBox) return 0;
    // Filled in before FinishCreate and the loop, so that the box has its caption and Back answer
    // before it handles a key. The lock ends with this statement.
    if (CLockedWindow p{hBox}; CMessageBoxData* pBox = p.As<CMessageBoxData>()) {
        pBox->m_strCaption = strCaption;
        pBox->m_nBackId = nBackId;
    }
    MENUITEMTEMPLATEW items[2]{};
    for (int i = 0; i < nKeys && i < 2; ++i) items[i] = MENUITEMTEMPLATEW{MF_STRING, static_cast<UINT>(pKeys[i].m_nId),
                                                                          pKeys[i].m_pszText, nullptr, 0};
    MENUTEMPLATEW menu{items, nKeys < 2 ? nKeys : 2};
    CreateSoftKeyBar(hBox, LoadMenuIndirectW(&menu), true);
    FinishCreate(hBox);
    // A box destroyed under its loop answers 0, as MessageBoxW does when it fails.
    return static_cast<int>(RunModalLoop(hBox, nQuitResult, 0));
}

}  // namespace

int MessageBoxW(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType) {
    std::u16string strText(pszText ? pszText : u"", WideLength(pszText));
    std::u16string strCaption(pszCaption ? pszCaption : u"", WideLength(pszCaption));
    if ((uType & MB_TYPEMASK) == MB_OKCANCEL) {
        static const CBoxKey s_Keys[] = {{u"OK", IDOK}, {u"Отмена", IDCANCEL}};
        // Back and a quitting program both count as a refusal, so only an explicit OK gives IDOK.
        return RunModalBox(hWnd, strCaption, strText, s_Keys, 2, IDCANCEL, IDCANCEL);
    }
    // Any type other than MB_OKCANCEL gets the single OK key, and Back or a quit then answers IDOK
    // as well.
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
    // Tries 1 to 999. With "Текст 1.txt" and "Текст 2.txt" in the folder, the third pass returns
    // "\My Documents\Текст 3.txt".
    for (int n = 1; n < kMaxTries; ++n) {
        std::u16string strPath = std::u16string(kSaveFolder) + u"\\Текст " + ToU16(std::to_string(n)) + u".txt";
        std::filesystem::path pathHost;
        std::error_code ec;
        // A path that cannot be mapped to the host ends the search, as another number would hardly
        // help. With ec, exists reports an error as false instead of throwing, so such a name
        // counts as free.
        if (!DevicePathToHost(strPath, &pathHost) || !std::filesystem::exists(pathHost, ec)) return strPath;
    }
    return std::u16string(kSaveFolder) + u"\\Текст.txt";
}

}  // namespace

BOOL GetSaveFileNameW(OPENFILENAMEW* pOpen) {
    if (!pOpen || !pOpen->lpstrFile || pOpen->nMaxFile == 0) return FALSE;
    // lpstrFile is input as well as output, so it must hold a terminated string on entry; an empty
    // one asks for a proposal.
    std::u16string strPath(pOpen->lpstrFile, WideLength(pOpen->lpstrFile));
    if (strPath.empty()) strPath = ProposeSavePath();
    // nMaxFile includes the terminator: a path of 25 characters needs 26. Testing before the box
    // opens spares the user from confirming a path that could not be returned.
    if (strPath.size() + 1 > pOpen->nMaxFile) return FALSE;
    std::u16string strTitle = pOpen->lpstrTitle ? std::u16string(pOpen->lpstrTitle, WideLength(pOpen->lpstrTitle))
                                                : std::u16string(u"Сохранить как");
    static const CBoxKey s_Keys[] = {{u"Сохранить", IDOK}, {u"Отмена", IDCANCEL}};
    // A box that could not be created answers 0 and so counts as refused. lpstrFile is still
    // untouched at this point.
    if (RunModalBox(pOpen->hwndOwner, strTitle, strPath, s_Keys, 2, IDCANCEL, IDCANCEL) != IDOK) return FALSE;
    std::copy(strPath.begin(), strPath.end(), pOpen->lpstrFile);
    pOpen->lpstrFile[strPath.size()] = 0;
    // For "\My Documents\Текст 1.txt" the last backslash is at 13 and the dot at 21, which gives
    // nFileOffset 14 and nFileExtension 22.
    std::size_t nSlash = strPath.rfind(u'\\');
    pOpen->nFileOffset = static_cast<WORD>(nSlash == std::u16string::npos ? 0 : nSlash + 1);
    // A dot before the file name belongs to a folder: "\a.b\c" has its name at 5 and its dot at 2,
    // so the extension offset is 0.
    std::size_t nDot = strPath.rfind(u'.');
    pOpen->nFileExtension =
        static_cast<WORD>(nDot == std::u16string::npos || nDot < pOpen->nFileOffset ? 0 : nDot + 1);
    return TRUE;
}
