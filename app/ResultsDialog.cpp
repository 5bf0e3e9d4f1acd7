/*
 * Shows one content item in a modal dialog and carries out what the user picks for it. Run stores
 * the item before DoModal, because OnInitDialog fills the fields and sets the buttons from it, and
 * the command handlers go on reading it until the dialog closes. OnCommand sends each button to
 * the item's own action, a favourite, a saved file or a message. Both file-writing paths share
 * WriteDeviceText. Failures of these three extra actions are reported through ShowResult, while
 * success is announced only for a favourite.
 */
#include "app/ResultsDialog.h"

#include "app/res/Resource.h"
#include "base/Assert.h"
#include "base/Utf.h"
#include "content/TaggedData.h"
#include "platform/fs/DeviceFs.h"
#include "platform/services/Mail.h"
#include "platform/services/Shell.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr char16_t kResultCaption[] = u"Результат операции";
constexpr char16_t kFavoriteAdded[] = u"Добавление прошло успешно";
constexpr char16_t kFavoriteFailed[] = u"Ошибка при добавлении в избранное";
constexpr char16_t kSaveFailed[] = u"Ошибка при сохранении файла";
constexpr char16_t kSendFailed[] = u"Ошибка при отправке сообщения";
// SendAsMessage passes these as account names, so they must match the names of the accounts on the
// device.
constexpr char16_t kSmsAccount[] = u"SMS";
constexpr char16_t kMailAccount[] = u"ActiveSync";

// The extra actions and the button that offers each.
struct CActionButton {
    int m_nId;
    // A single bit or set of bits tested against the item's m_nActions mask.
    std::int32_t m_nAction;
};
// OnInitDialog walks this table to enable the buttons; a new button needs a row here and a case in
// OnCommand.
constexpr CActionButton kActionButtons[] = {
    {IDC_RESULT_FAVORITE, ITEM_ACTION_FAVORITE},
    {IDC_RESULT_SAVE, ITEM_ACTION_SAVE},
    {IDC_RESULT_SMS, ITEM_ACTION_SMS},
    {IDC_RESULT_EMAIL, ITEM_ACTION_EMAIL},
};

// Writes text to a device file, closing it before anyone is told; false when
// it cannot be opened or written.
bool WriteDeviceText(const std::u16string& strPath, const std::string& strText) {
    std::FILE* pFile = OpenDeviceFile(strPath, "wt");
    if (!pFile) return false;
    // The outcome is kept rather than returned at once, so that a failed write still reaches
    // fclose.
    bool bWritten = std::fputs(strText.c_str(), pFile) >= 0;
    // fclose stands first so that it runs in every case. Its result counts too: buffered text may
    // reach the file only now, and a full disk would show up here.
    return std::fclose(pFile) == 0 && bWritten;
}

}  // namespace

int CResultsDialog::Run(HWND hWndParent, CTaggedData* pItem) {
    if (!pItem) return -1;
    CResultsDialog dialog;
    dialog.m_hWndParent = hWndParent;
    dialog.m_pTaggedData = pItem;
    return dialog.DoModal();
}

int CResultsDialog::GetTemplateId() { return IDD_RESULTS; }
int CResultsDialog::GetMenuBarId() { return IDM_RESULTS; }

// A missing display text gives an empty field, and a missing action label hides the primary
// button. The four extra buttons always stay in place and are only greyed.
bool CResultsDialog::OnInitDialog() {
    ASSERT(m_pTaggedData);
    if (!m_pTaggedData) return false;
    SetDlgItemTextW(m_hWnd, IDC_RESULT_TYPE, m_pTaggedData->GetTypeLabel());
    const char16_t* pszText = m_pTaggedData->GetDisplayText();
    SetDlgItemTextW(m_hWnd, IDC_RESULT_TEXT, pszText ? pszText : u"");
    HWND hAction = GetDlgItem(m_hWnd, IDC_RESULT_ACTION);
    if (const char16_t* pszLabel = m_pTaggedData->GetActionLabel()) {
        SetWindowTextW(hAction, pszLabel);
        ShowWindow(hAction, SW_SHOW);
    } else {
        ShowWindow(hAction, SW_HIDE);
    }
    // With only the save and SMS bits set in the mask, those two buttons are enabled and the
    // favourites and e-mail buttons are greyed.
    for (const CActionButton& button : kActionButtons)
        EnableWindow(GetDlgItem(m_hWnd, button.m_nId), (m_pTaggedData->m_nActions & button.m_nAction) != 0);
    ArrangeControls(true);
    return true;
}

BOOL CResultsDialog::OnCommand(int nId, int /*nCode*/) {
    switch (nId) {
    case IDC_RESULT_ACTION:
        // The dialog stays open after an action, so the user can choose another one for the same
        // item.
        m_pTaggedData->DoAction();
        return TRUE;
    case IDC_RESULT_FAVORITE:
        AddToFavorites();
        return TRUE;
    case IDC_RESULT_SAVE:
        SaveToFile();
        return TRUE;
    case IDC_RESULT_SMS:
    case IDC_RESULT_EMAIL:
        // Both buttons share one path and differ only in the account name. A box appears only on
        // failure.
        if (!SendAsMessage(nId == IDC_RESULT_SMS ? kSmsAccount : kMailAccount)) ShowResult(kSendFailed);
        return TRUE;
    case ID_RESULTS_BACK:
        // IDCANCEL becomes the result of DoModal, and so of Run.
        EndDialog(m_hWnd, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void CResultsDialog::ShowResult(const char16_t* pszText) { MessageBoxW(m_hWnd, pszText, kResultCaption, MB_OK); }

void CResultsDialog::AddToFavorites() {
    ASSERT(m_pTaggedData);
    char16_t szFolder[MAX_PATH] = {};
    char16_t szName[kFavoriteNameChars] = {};
    // Zero-filled like the two arrays above, but kept on the heap; it is freed on every way out.
    auto pURL = std::make_unique<char16_t[]>(kFavoriteURLChars);
    // The steps run in order and stop at the first failure, in which case no file is made and the
    // failure text is shown.
    bool bAdded = SHGetSpecialFolderPath(nullptr, szFolder, CSIDL_FAVORITES, FALSE) &&
                  m_pTaggedData->GetFavoriteName(szName) && m_pTaggedData->GetFavoriteURL(pURL.get());
    if (bAdded) {
        // The path is not cut to a fixed buffer: a folder and a name that do not
        // fit one still make the file they name.
        std::u16string strPath = std::u16string(szFolder) + u"\\" + szName;
        // An Internet shortcut is a small text file: a section line, then a line with URL= and the
        // address. Nothing is added to the name, so it has to bring its own extension.
        bAdded = WriteDeviceText(strPath, "[InternetShortcut]\nURL=" + Utf16ToUtf8Lossy(pURL.get()) + "\n");
    }
    ShowResult(bAdded ? kFavoriteAdded : kFavoriteFailed);
}

void CResultsDialog::SaveToFile() {
    ASSERT(m_pTaggedData);
    // The file dialog reads this buffer as the proposed name before writing the choice into it, so
    // it must start out terminated; zeros propose no name.
    char16_t szFile[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = MAX_PATH;
    // A cancelled choice is no failure.
    if (!GetSaveFileNameW(&ofn)) return;
    const char16_t* pszText = m_pTaggedData->GetDisplayText();
    // Without a text the file is still made, empty, and the failure reported.
    bool bSaved = WriteDeviceText(szFile, pszText ? Utf16ToUtf8Lossy(pszText) : std::string());
    // A successful save shows nothing.
    if (!bSaved || !pszText) ShowResult(kSaveFailed);
}

// Each successful MAPIInitialize needs one MAPIUninitialize, so a failed start returns before the
// composer is tried.
bool CResultsDialog::SendAsMessage(const char16_t* pszAccount) {
    ASSERT(m_pTaggedData);
    if (FAILED(MAPIInitialize(nullptr))) return false;
    MAILCOMPOSEFIELDS fields{};
    fields.cbSize = sizeof fields;
    // Makes the composer take pszAccount as the account's name.
    fields.dwFlags = MCF_ACCOUNT_IS_NAME;
    fields.pszBody = m_pTaggedData->GetDisplayText();
    fields.pszAccount = pszAccount;
    // The result is held in a variable so that MAPI is closed on failure as well.
    bool bSent = SUCCEEDED(MailComposeMessage(&fields));
    MAPIUninitialize();
    return bSent;
}
