// Controls from dialog templates, list boxes, menus with their states, and
// soft-key bars with their popups, driven by the keys a person would press.

#include "platform/ui/Compositor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Serves as a key only: resources are found again when the same value is passed to the
// registration and to the lookup.
HINSTANCE TestModule() { return reinterpret_cast<HINSTANCE>(std::uintptr_t(0x7000)); }

// Runs this thread's loop until nothing is pending (bounded).
void Drain() {
    auto tEnd = std::chrono::steady_clock::now() + 5s;
    MSG msg;
    // The deadline is tested before the peek, so a message is never taken off the queue and then
    // left undispatched.
    while (std::chrono::steady_clock::now() < tEnd && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

struct CRecorded {
    std::vector<std::pair<UINT, WPARAM>> m_vMessages;
    HMENU m_hPopup = nullptr;
};
CRecorded s_Recorded;

// Keeps the three kinds of message the tests look at, in order of arrival. FALSE leaves the other
// messages to the default handling.
INT_PTR RecordingDialog(HWND, UINT uMsg, WPARAM wParam, LPARAM) {
    if (uMsg == WM_COMMAND || uMsg == WM_INITMENUPOPUP || uMsg == WM_DRAWITEM)
        s_Recorded.m_vMessages.emplace_back(uMsg, wParam);
    if (uMsg == WM_INITMENUPOPUP) {
        s_Recorded.m_hPopup = reinterpret_cast<HMENU>(wParam);
        // 502 sits in the nested menu, one level below the popup named by wParam, so this also
        // relies on the search by command going into submenus.
        CheckMenuItem(s_Recorded.m_hPopup, 502, MF_BYCOMMAND | MF_CHECKED);
        EnableMenuItem(s_Recorded.m_hPopup, 501, MF_BYCOMMAND | MF_GRAYED);
    }
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

// The tests find these controls by the ids 10 to 13. The last field of the picture names the
// bitmap resource, 77.
const DLGITEMTEMPLATEW s_Items[] = {
    {u"LISTBOX", u"", 10, WS_VISIBLE | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY, 0, 0, 100, 60, 0},
    {u"BUTTON", u"Кнопка", 11, WS_VISIBLE | WS_TABSTOP, 0, 70, 50, 14, 0},
    {u"STATIC", u"", 12, WS_VISIBLE | SS_BITMAP, 0, 90, 5, 5, 77},
    {u"EDIT", u"Только чтение", 13, WS_VISIBLE | ES_READONLY | ES_MULTILINE, 0, 100, 50, 20, 0},
};
// The closing 4 is the number of entries in s_Items and has to follow any change there.
const DLGTEMPLATEW s_Dialog{DS_SETFONT | WS_VISIBLE, 113, 116, u"MS Shell Dlg", 8, s_Items, 4};

const MENUITEMTEMPLATEW s_Sub[] = {{MF_STRING, 502, u"Вложенный", nullptr, 0}};
// Positions matter to the tests: 501 is at 0, the separator at 1, 503 at 2 and the nested menu at
// 3.
const MENUITEMTEMPLATEW s_Popup[] = {
    {MF_STRING, 501, u"Первый", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {MF_STRING, 503, u"Третий", nullptr, 0},
    {MF_POPUP, 0, u"Ещё", s_Sub, 1},
};
const MENUITEMTEMPLATEW s_Bar[] = {{MF_STRING, 500, u"Левая", nullptr, 0}, {MF_POPUP, 0, u"Меню", s_Popup, 4}};
const MENUTEMPLATEW s_Menu{s_Bar, 2};

void DrawDot(std::uint8_t* pRgb, int nWidth, int nHeight) {
    // Three bytes a pixel with no padding between rows: 33 by 21 gives 2079 bytes.
    for (int i = 0; i < nWidth * nHeight * 3; ++i) pRgb[i] = 0;
}
const BITMAPTEMPLATE s_Bitmap{33, 21, DrawDot};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterResource(TestModule(), RT_MENU, 300, &s_Menu);
        // Registered before the dialog is created, so that the picture's bitmap can be found from
        // the start.
        RegisterResource(TestModule(), RT_BITMAP, 77, &s_Bitmap);
        s_Recorded = CRecorded{};
        m_hDlg = CreateDialogIndirectParamW(TestModule(), &s_Dialog, nullptr, RecordingDialog, 0);
        ASSERT_NE(m_hDlg, nullptr);
        m_hList = GetDlgItem(m_hDlg, 10);
        ASSERT_NE(m_hList, nullptr);
    }
    void TearDown() override {
        DestroyWindow(m_hDlg);
        // Delivers what the destruction left in the queue, so the next test on this thread starts
        // without it.
        Drain();
    }

    void Press(UINT uVk) {
        // A failed assertion here leaves only Press; the test that called it goes on.
        ASSERT_NE(ui::InjectKey(uVk), 0u);
        Drain();
    }

    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;
};

TEST_F(ControlsTest, ListBoxMessagesKeepItemsAndSelection) {
    struct Case {
        UINT uMsg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT nResult;
    };
    // The rows run in order on one list, each building on the state left before it. With three
    // items and the selection at 2, deleting item 0 leaves two and moves the selection to 1.
    // Deleting item 1, the selected one, leaves one item and no selection.
    const Case cases[] = {
        {LB_GETCURSEL, 0, 0, LB_ERR},       {LB_ADDSTRING, 0, 100, 0},       {LB_ADDSTRING, 0, 200, 1},
        {LB_ADDSTRING, 0, 300, 2},          {LB_GETCOUNT, 0, 0, 3},          {LB_GETITEMDATA, 1, 0, 200},
        {LB_SETCURSEL, 2, 0, 2},            {LB_GETCURSEL, 0, 0, 2},         {LB_DELETESTRING, 0, 0, 2},
        {LB_GETCURSEL, 0, 0, 1},            {LB_DELETESTRING, 1, 0, 1},      {LB_GETCURSEL, 0, 0, LB_ERR},
        {LB_DELETESTRING, 5, 0, LB_ERR},    {LB_SETCURSEL, 9, 0, LB_ERR},    {LB_SETITEMHEIGHT, 0, 30, 0},
        {LB_GETITEMHEIGHT, 0, 0, 30},       {LB_SETITEMHEIGHT, 0, 0, LB_ERR}, {LB_RESETCONTENT, 0, 0, 0},
        {LB_GETCOUNT, 0, 0, 0},             {LB_GETITEMDATA, 0, 0, LB_ERR},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(SendMessageW(m_hList, c.uMsg, c.wParam, c.lParam), c.nResult);
    }
}

TEST_F(ControlsTest, DownKeyMovesTheSelectionAndNotifiesTheDialog) {
    for (int i = 0; i < 2; ++i) SendMessageW(m_hList, LB_ADDSTRING, 0, 0);
    SetFocus(m_hList);
    // Adding items selects nothing, so the three presses take the selection from none to 0, to 1,
    // and then leave it there. That makes two notifications.
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_DOWN);  // already at the last item: nothing changes
    EXPECT_EQ(SendMessageW(m_hList, LB_GETCURSEL, 0, 0), 1);
    int nChanges = 0;
    // A control's WM_COMMAND carries its id in the low word and the notification code in the high
    // word.
    for (auto [uMsg, wParam] : s_Recorded.m_vMessages)
        if (uMsg == WM_COMMAND && LOWORD(wParam) == 10 && HIWORD(wParam) == LBN_SELCHANGE) ++nChanges;
    EXPECT_EQ(nChanges, 2);
    // Painting asks the dialog to draw each owner-drawn item.
    s_Recorded.m_vMessages.clear();
    // The record was cleared just before, so the count covers this pass alone: one WM_DRAWITEM for
    // each of the two items.
    ui::ComposeScreenNow();
    int nDrawn = 0;
    for (auto [uMsg, wParam] : s_Recorded.m_vMessages) nDrawn += uMsg == WM_DRAWITEM;
    EXPECT_EQ(nDrawn, 2);
}

TEST_F(ControlsTest, EnterOnAButtonSendsItsCommand) {
    SetFocus(GetDlgItem(m_hDlg, 11));
    Press(VK_RETURN);
    ASSERT_FALSE(s_Recorded.m_vMessages.empty());
    EXPECT_EQ(s_Recorded.m_vMessages.back().first, WM_COMMAND);
    EXPECT_EQ(s_Recorded.m_vMessages.back().second, MAKEWPARAM(11, BN_CLICKED));
    EnableWindow(GetDlgItem(m_hDlg, 11), FALSE);
    // Drops the click recorded above, so an empty record proves that the disabled button sent
    // nothing.
    s_Recorded.m_vMessages.clear();
    SetFocus(GetDlgItem(m_hDlg, 11));
    Press(VK_RETURN);
    EXPECT_TRUE(s_Recorded.m_vMessages.empty());
}

TEST_F(ControlsTest, PictureTakesItsBitmapsSize) {
    RECT rc;
    ASSERT_TRUE(GetWindowRect(GetDlgItem(m_hDlg, 12), &rc));
    // The template asks for 5 by 5; the bitmap's 33 by 21 pixels replace that.
    EXPECT_EQ(rc.right - rc.left, 33);
    EXPECT_EQ(rc.bottom - rc.top, 21);
}

TEST_F(ControlsTest, SoftKeysOpenThePopupAndChooseItsItems) {
    SHMENUBARINFO mbi{sizeof(SHMENUBARINFO), m_hDlg, SHCMBF_HMENU, 300, TestModule(), 0, 0, nullptr, 0};
    ASSERT_TRUE(SHCreateMenuBar(&mbi));
    EXPECT_EQ(SHFindMenuBar(m_hDlg), mbi.hwndMB);
    // No menu is registered under 999, so creation must fail and leave the bar's handle null.
    SHMENUBARINFO missing{sizeof(SHMENUBARINFO), m_hDlg, SHCMBF_HMENU, 999, TestModule(), 0, 0, nullptr, 0};
    EXPECT_FALSE(SHCreateMenuBar(&missing));
    EXPECT_EQ(missing.hwndMB, nullptr);

    // The left entry is a plain command, so its key sends 500 at once without opening anything.
    Press(VK_TSOFT1);
    ASSERT_FALSE(s_Recorded.m_vMessages.empty());
    EXPECT_EQ(s_Recorded.m_vMessages.back(), std::make_pair(WM_COMMAND, WPARAM(500)));

    // The right entry holds a popup. Opening it sends WM_INITMENUPOPUP, which is where the dialog
    // stores the handle compared below.
    Press(VK_TSOFT2);
    ASSERT_EQ(ui::OpenPopups().size(), 1u);
    EXPECT_EQ(ui::OpenPopups()[0].m_hMenu, s_Recorded.m_hPopup);
    // The checks and greys set in WM_INITMENUPOPUP reach the sub-popup too.
    EXPECT_EQ(GetMenuState(s_Recorded.m_hPopup, 502, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // The greyed first item cannot be chosen; Down skips the separator.
    s_Recorded.m_vMessages.clear();
    // Enter on the greyed item sends no command and also leaves the popup open, as the next steps
    // rely on.
    Press(VK_RETURN);
    EXPECT_TRUE(s_Recorded.m_vMessages.empty());
    Press(VK_DOWN);
    EXPECT_EQ(ui::OpenPopups()[0].m_nSel, 2);
    // Moves from 2 to 3, the nested menu's entry. Right opens that menu as a second popup and Left
    // closes only that one, so Up then returns to 503 at position 2.
    Press(VK_DOWN);
    Press(VK_RIGHT);
    ASSERT_EQ(ui::OpenPopups().size(), 2u);
    Press(VK_LEFT);
    EXPECT_EQ(ui::OpenPopups().size(), 1u);
    Press(VK_UP);
    Press(VK_RETURN);
    EXPECT_TRUE(ui::OpenPopups().empty());
    ASSERT_FALSE(s_Recorded.m_vMessages.empty());
    EXPECT_EQ(s_Recorded.m_vMessages.back(), std::make_pair(WM_COMMAND, WPARAM(503)));
}

TEST(MenuTest, StatesByCommandAndByPosition) {
    // Builds the menu straight from the template, so this test needs neither the fixture nor a
    // registered resource.
    HMENU hMenu = LoadMenuIndirectW(&s_Menu);
    ASSERT_NE(hMenu, nullptr);
    HMENU hPopup = GetSubMenu(hMenu, 1);
    ASSERT_NE(hPopup, nullptr);
    EXPECT_EQ(GetMenuItemCount(hPopup), 4);
    // An entry that opens a submenu has no command id, which is reported as all bits set.
    EXPECT_EQ(GetMenuItemID(hPopup, 3), 0xFFFFFFFFu);
    // The result is the state before the call: unchecked the first time, checked the second. An
    // unknown id gives all bits set instead.
    EXPECT_EQ(CheckMenuItem(hMenu, 502, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(hMenu, 502, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(hMenu, 999, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
    // Position 2 counts the separator, so this greys 503, as the lookup by command on the next
    // line confirms.
    EXPECT_EQ(EnableMenuItem(hPopup, 2, MF_BYPOSITION | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(hPopup, 503, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_TRUE(DestroyMenu(hMenu));
    // Destroying the bar's menu destroys its submenus too, so the popup's handle is no longer
    // valid and the count is -1.
    EXPECT_EQ(GetMenuItemCount(hPopup), -1);
}

LRESULT s_nSubclassSeen = 0;
WNDPROC s_pfnOriginal = nullptr;
LRESULT SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_KEYDOWN) ++s_nSubclassSeen;
    // Passes every message on, counted or not, since the list's own behaviour lives in the
    // procedure it replaced.
    return CallWindowProcW(s_pfnOriginal, hWnd, uMsg, wParam, lParam);
}

TEST_F(ControlsTest, SubclassedListSeesKeysAndStillWorks) {
    SendMessageW(m_hList, LB_ADDSTRING, 0, 0);
    // The call returns the procedure it replaces. The pointer-sized form is needed because the
    // 32-bit one refuses this slot.
    s_pfnOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_hList, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    ASSERT_NE(s_pfnOriginal, nullptr);
    s_nSubclassSeen = 0;
    SetFocus(m_hList);
    Press(VK_DOWN);
    EXPECT_EQ(s_nSubclassSeen, 1);
    // The selection went from none to item 0, which shows that the key also reached the original
    // procedure.
    EXPECT_EQ(SendMessageW(m_hList, LB_GETCURSEL, 0, 0), 0);
}

}  // namespace
