/*
 * Shows stored scan results in an owner-drawn list box and writes deletions back to the store. The
 * list lines carry no data: line i stands for m_TaggedData[i], so each deletion must change both.
 * OnInitDialog fills them once; after that commands work through m_nSel, the dialog's own record
 * of the selection, and WM_DRAWITEM leads to DrawEntry. The dialog's order is the reverse of the
 * store's, and StoreEntries converts between them.
 */
#include "app/HistoryDialog.h"

#include "app/ResultsDialog.h"
#include "app/res/Resource.h"
#include "base/Assert.h"
#include "history/History.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

namespace {

// Space between an entry's outline and its text, left and right, and above
// and below each of its two lines.
constexpr int kTextInsetX = 10;
constexpr int kTextInsetY = 2;
// An entry is two lines of text high, and this much more.
constexpr int kEntryExtraHeight = 4;

// The list box's own procedure, remembered when the first history dialog
// subclasses its list and used by every later one.
WNDPROC s_pfnListProc = nullptr;

// The Enter key on the list opens the selected entry, then reaches the list.
LRESULT HistoryListProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // SendMessageW waits, so the command has been handled before the list sees the key.
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN)
        SendMessageW(GetParent(hWnd), WM_COMMAND, MAKEWPARAM(ID_HISTORY_OPEN, 0), reinterpret_cast<LPARAM>(hWnd));
    return CallWindowProcW(s_pfnListProc, hWnd, uMsg, wParam, lParam);
}

// "dd.mm.yyyy hh:mm".
std::u16string FormatTime(const SYSTEMTIME& time) {
    // The fields are 16-bit, so even five digits each, with four separators and the ending zero,
    // take 30 bytes and fit.
    char sz[32];
    std::snprintf(sz, sizeof sz, "%02d.%02d.%02d %02d:%02d", time.wDay, time.wMonth, time.wYear, time.wHour,
                  time.wMinute);
    return std::u16string(sz, sz + std::char_traits<char>::length(sz));
}

}  // namespace

CHistoryDialog::CHistoryDialog(CHistory& history)
    : m_hbrSelected(GetSysColorBrush(COLOR_HIGHLIGHT)), m_History(history) {}

int CHistoryDialog::GetTemplateId() { return IDD_HISTORY; }
int CHistoryDialog::GetMenuBarId() { return IDM_HISTORY; }

HWND CHistoryDialog::List() const { return GetDlgItem(m_hWnd, IDC_HISTORY_LIST); }

bool CHistoryDialog::OnInitDialog() {
    HWND hList = List();
    SetWindowLongPtrW(hList, GWL_STYLE, GetWindowLongPtrW(hList, GWL_STYLE) | LBS_OWNERDRAWFIXED);
    WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hList, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&HistoryListProc)));
    if (!s_pfnListProc) s_pfnListProc = pfnOld;

    RECT rcClient;
    GetClientRect(m_hWnd, &rcClient);
    MoveWindow(hList, 0, 0, rcClient.right, rcClient.bottom, FALSE);

    HDC hDC = GetDC(hList);
    RECT rcText{rcClient.left + kTextInsetX, rcClient.top, rcClient.right - kTextInsetX, rcClient.bottom};
    // Two sample lines measure the current font: if they are 32 high together, each entry becomes
    // 32 + 4 = 36 high.
    DrawTextW(hDC, u"M\r\nM", -1, &rcText, DT_CALCRECT);
    ReleaseDC(hList, hDC);
    SendMessageW(hList, LB_SETITEMHEIGHT, 0, rcText.bottom - rcText.top + kEntryExtraHeight);

    CTaggedDataList entries;
    m_History.CopyEntries(entries);
    ASSERT(m_TaggedData.empty());
    m_TaggedData.clear();
    // The store hands over its entries oldest first; moving them in reverse puts the newest at
    // index 0.
    std::move(entries.rbegin(), entries.rend(), std::back_inserter(m_TaggedData));
    // Every entry gets its line, so that line i always shows entry i; one
    // without a text shows its time alone.
    for (std::size_t i = 0; i < m_TaggedData.size(); ++i) SendMessageW(hList, LB_ADDSTRING, 0, 0);

    SendMessageW(hList, LB_SETCURSEL, 0, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so m_nSel is set by hand. In an empty list 0 is
    // harmless, as IsValidSelection rejects it.
    m_nSel = 0;
    return true;
}

bool CHistoryDialog::IsValidSelection() const {
    // As an unsigned number -1 becomes huge, so this one comparison rejects both no selection and
    // an index past the end.
    return static_cast<unsigned>(m_nSel) < m_TaggedData.size();
}

BOOL CHistoryDialog::OnCommand(int nId, int nCode) {
    switch (nId) {
    case ID_HISTORY_OPEN:
        OpenSelected();
        return TRUE;
    case IDC_HISTORY_LIST: {
        if (nCode != static_cast<int>(LBN_SELCHANGE)) return FALSE;
        LRESULT nSel = SendMessageW(List(), LB_GETCURSEL, 0, 0);
        // LB_ERR is -1, which m_nSel also holds after a deletion, so it must not reach the
        // comparison below.
        if (nSel == LB_ERR) return TRUE;
        // Choosing the selected entry again opens it.
        if (nSel == m_nSel)
            OpenSelected();
        else
            m_nSel = static_cast<int>(nSel);
        return TRUE;
    }
    case ID_HISTORY_DELETE:
        DeleteSelected();
        return TRUE;
    case ID_HISTORY_DELETE_ALL:
        DeleteAll();
        return TRUE;
    default:
        return FALSE;
    }
}

void CHistoryDialog::OpenSelected() {
    if (!IsValidSelection()) return;
    // The list keeps ownership of the entry; pItem is only borrowed for this call.
    CTaggedData* pItem = m_TaggedData[static_cast<std::size_t>(m_nSel)].get();
    if (pItem->IsDirectAction())
        pItem->DoAction();
    else
        CResultsDialog::Run(m_hWnd, pItem);
}

void CHistoryDialog::StoreEntries() {
    // The store keeps its entries oldest first.
    std::reverse(m_TaggedData.begin(), m_TaggedData.end());
    m_History.ReplaceEntries(m_TaggedData);
    // Reversing again restores newest first, so the indexes match the list lines once more.
    std::reverse(m_TaggedData.begin(), m_TaggedData.end());
}

void CHistoryDialog::DeleteSelected() {
    if (!IsValidSelection()) return;
    // Example: deleting index 1 of C, B, A leaves C, A here, and the store receives A, C.
    m_TaggedData.erase(m_TaggedData.begin() + m_nSel);
    StoreEntries();
    SendMessageW(List(), LB_DELETESTRING, static_cast<WPARAM>(m_nSel), 0);
    // Nothing is selected now, so opening and deleting stay greyed until the user chooses another
    // entry.
    m_nSel = -1;
}

void CHistoryDialog::DeleteAll() {
    m_TaggedData.clear();
    StoreEntries();
    SendMessageW(List(), LB_RESETCONTENT, 0, 0);
    m_nSel = -1;
}

LRESULT CHistoryDialog::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_DRAWITEM) {
        if (auto pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) DrawEntry(*pItem);
        return 1;
    }
    if (uMsg == WM_INITMENUPOPUP) {
        HMENU hMenu = reinterpret_cast<HMENU>(wParam);
        // The state is worked out each time a menu opens, so changes to m_nSel need not update the
        // menu.
        UINT uSelection = MF_BYCOMMAND | (IsValidSelection() ? MF_ENABLED : MF_GRAYED);
        EnableMenuItem(hMenu, ID_HISTORY_OPEN, uSelection);
        EnableMenuItem(hMenu, ID_HISTORY_DELETE, uSelection);
        EnableMenuItem(hMenu, ID_HISTORY_DELETE_ALL, MF_BYCOMMAND | (m_TaggedData.empty() ? MF_GRAYED : MF_ENABLED));
        return 1;
    }
    return 0;
}

void CHistoryDialog::DrawEntry(const DRAWITEMSTRUCT& item) {
    // An empty list may ask for item -1, which is huge as an unsigned number and stops here; so
    // does a line whose entry is already erased.
    if (item.itemID >= m_TaggedData.size()) return;
    const CTaggedData& entry = *m_TaggedData[item.itemID];
    HDC hDC = item.hDC;
    bool bSelected = (item.itemState & ODS_SELECTED) != 0;
    HGDIOBJ hOldBrush = bSelected ? SelectObject(hDC, m_hbrSelected) : nullptr;
    const RECT& rc = item.rcItem;
    // Rectangle leaves out its bottom edge, so the extra 1 puts the lower outline on the next
    // entry's top row and neighbours share one line.
    Rectangle(hDC, rc.left, rc.top, rc.right, rc.bottom + 1);
    int nOldMode = SetBkMode(hDC, TRANSPARENT);
    COLORREF crOld = SetTextColor(hDC, GetSysColor(bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));

    // Each half keeps its own insets: an entry from 40 to 80 has its middle at 60, its time from
    // 42 to 58 and its text from 62 to 78.
    int nMiddle = (rc.top + rc.bottom) / 2;
    RECT rcTime{rc.left + kTextInsetX, rc.top + kTextInsetY, rc.right - kTextInsetX, nMiddle - kTextInsetY};
    std::u16string strTime = FormatTime(entry.m_Time);
    DrawTextW(hDC, strTime.c_str(), -1, &rcTime, 0);
    RECT rcText{rc.left + kTextInsetX, nMiddle + kTextInsetY, rc.right - kTextInsetX, rc.bottom - kTextInsetY};
    if (const char16_t* pszText = entry.GetDisplayText())
        DrawTextW(hDC, pszText, -1, &rcText, DT_WORDBREAK | DT_END_ELLIPSIS);

    // The device context belongs to the list box, so the mode, colour and brush are put back as
    // they were.
    SetBkMode(hDC, nOldMode);
    SetTextColor(hDC, crOld);
    if (hOldBrush) SelectObject(hDC, hOldBrush);
}
