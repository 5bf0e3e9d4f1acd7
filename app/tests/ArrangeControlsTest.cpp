// The dialog framework in process: control arrangement, and the tutorial's
// page logic, on a 240 x 320 screen.

#include "app/Dialog.h"
#include "app/res/Resource.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Outside the numbers of the application's own dialogs, which are registered under the same
// handle.
constexpr unsigned kOneControlDialog = 900;
constexpr unsigned kTwoControlDialog = 901;

const DLGITEMTEMPLATEW s_One[] = {{u"STATIC", u"Один", 1, WS_VISIBLE | SS_CENTER, 3, 4, 40, 20, 0}};
const DLGITEMTEMPLATEW s_Two[] = {
    {u"STATIC", u"A", 1, WS_VISIBLE, 0, 0, 10, 10, 0},
    {u"STATIC", u"B", 2, WS_VISIBLE, 20, 20, 10, 10, 0},
};
// The last value is the item count and must match the array before it.
const DLGTEMPLATEW s_OneDialog{DS_SETFONT, 113, 116, u"MS Shell Dlg", 8, s_One, 1};
const DLGTEMPLATEW s_TwoDialog{DS_SETFONT, 113, 116, u"MS Shell Dlg", 8, s_Two, 2};

// Supplies the template and bar numbers per instance, so one class can drive each test template. A
// bar number of 0 gives a dialog without a soft-key bar.
class CTestDialog : public CDialogBase {
public:
    CTestDialog(int nTemplate, int nBar) : m_nTemplate(nTemplate), m_nBar(nBar) {}
    int GetTemplateId() override { return m_nTemplate; }
    int GetMenuBarId() override { return m_nBar; }

private:
    int m_nTemplate;
    int m_nBar;
};

class DialogFrameworkTest : public ::testing::Test {
protected:
    // Runs before each test. The handle is an arbitrary non-null number and must be set first,
    // since the registrations below are filed under it.
    void SetUp() override {
        g_hInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t(0x5000));
        RegisterApplicationResources(g_hInstance);
        RegisterResource(g_hInstance, RT_DIALOG, kOneControlDialog, &s_OneDialog);
        RegisterResource(g_hInstance, RT_DIALOG, kTwoControlDialog, &s_TwoDialog);
    }

    // These are screen coordinates; the expected values compare directly because the dialog's
    // origin is at the top left of the screen.
    static RECT RectOf(HWND hWnd) {
        RECT rc{};
        GetWindowRect(hWnd, &rc);
        return rc;
    }
};

struct CentreCase {
    const char* pszName;
    int nBar;
    int nWidth;  // the control's size in pixels, set before arranging
    int nHeight;
};

// Each case sets a pixel size, arranges, and expects the size kept and only the position changed.
// With no bar, a 60 x 30 control lands at (220 - 60) / 2 + 10 = 90 across and (300 - 30) / 2 + 10
// = 145 down.
TEST_F(DialogFrameworkTest, SingleControlIsCentredAboveTheSoftKeysInsetByTen) {
    const CentreCase cases[] = {
        {"no bar", 0, 60, 30},
        {"with the about box's bar", IDM_BACK, 60, 30},
        {"odd leftovers truncate", IDM_BACK, 61, 31},
        // Wider than the area: the negative half truncates toward zero.
        {"wider than the screen", 0, 225, 40},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestDialog dialog(kOneControlDialog, c.nBar);
        ASSERT_TRUE(dialog.Create());
        HWND hControl = GetDlgItem(dialog.m_hWnd, 1);
        MoveWindow(hControl, 7, 9, c.nWidth, c.nHeight, TRUE);
        dialog.ArrangeControls(false);
        int nBarHeight = 0;
        // The bar's height is measured, not assumed, and stays 0 when the dialog has no bar.
        if (HWND hBar = SHFindMenuBar(dialog.m_hWnd)) {
            RECT rcBar;
            GetClientRect(hBar, &rcBar);
            nBarHeight = rcBar.bottom;
            EXPECT_GT(nBarHeight, 0);
        }
        int nAvailW = 240 - 20;
        int nAvailH = 320 - nBarHeight - 20;
        RECT rc = RectOf(hControl);
        EXPECT_EQ(rc.left, (nAvailW - c.nWidth) / 2 + 10);
        EXPECT_EQ(rc.top, (nAvailH - c.nHeight) / 2 + 10);
        EXPECT_EQ(rc.right - rc.left, c.nWidth);
        EXPECT_EQ(rc.bottom - rc.top, c.nHeight);
        DestroyWindow(dialog.m_hWnd);
    }
    // The last case by hand: (220 - 225) / 2 is -2, not -3.
    CTestDialog dialog(kOneControlDialog, 0);
    ASSERT_TRUE(dialog.Create());
    MoveWindow(GetDlgItem(dialog.m_hWnd, 1), 0, 0, 225, 40, TRUE);
    dialog.ArrangeControls(false);
    EXPECT_EQ(RectOf(GetDlgItem(dialog.m_hWnd, 1)).left, 8);
    DestroyWindow(dialog.m_hWnd);
}

// Positions are scaled relative to the group's own top left corner, here (5, 5), and then inset by
// 10; widths and heights are scaled separately, without the inset.
TEST_F(DialogFrameworkTest, StretchScalesTheGroupWithTruncatingDivisions) {
    CTestDialog dialog(kTwoControlDialog, 0);
    ASSERT_TRUE(dialog.Create());
    HWND hA = GetDlgItem(dialog.m_hWnd, 1);
    HWND hB = GetDlgItem(dialog.m_hWnd, 2);
    // The group spans 60 x 42 pixels; the area is 220 x 300.
    MoveWindow(hA, 5, 5, 20, 12, TRUE);
    MoveWindow(hB, 30, 40, 35, 7, TRUE);
    dialog.ArrangeControls(true);
    struct Expected {
        HWND hWnd;
        RECT rc;
    };
    // A: 0*220/60+10, 0*300/42+10, 20*220/60 = 73, 12*300/42 = 85.
    // B: 25*220/60+10 = 101, 35*300/42+10 = 260, 35*220/60 = 128, 7*300/42 = 50.
    const Expected expected[] = {{hA, {10, 10, 83, 95}}, {hB, {101, 260, 229, 310}}};
    for (const Expected& e : expected) {
        RECT rc = RectOf(e.hWnd);
        EXPECT_EQ(rc.left, e.rc.left);
        EXPECT_EQ(rc.top, e.rc.top);
        EXPECT_EQ(rc.right, e.rc.right);
        EXPECT_EQ(rc.bottom, e.rc.bottom);
    }
    // A group without extent is left alone instead of dividing by zero.
    MoveWindow(hA, 5, 5, 0, 0, TRUE);
    MoveWindow(hB, 5, 5, 0, 0, TRUE);
    dialog.ArrangeControls(true);
    EXPECT_EQ(RectOf(hA).left, 5);
    DestroyWindow(dialog.m_hWnd);
}

// The second Create overwrites m_hWnd, so the first window's handle is saved beforehand and both
// windows are destroyed by hand.
TEST_F(DialogFrameworkTest, ModelessDialogTwiceIsReported) {
    CTestDialog dialog(kOneControlDialog, 0);
    ASSERT_TRUE(dialog.Create());
    HWND hFirst = dialog.m_hWnd;
    // The second creation is refused by nobody: it is reported and goes on.
    EXPECT_TRUE(dialog.Create());
    EXPECT_NE(dialog.m_hWnd, hFirst);
    DestroyWindow(hFirst);
    DestroyWindow(dialog.m_hWnd);
    // No template is registered as 4242, so Create returns false and DoModal returns -1 without
    // entering a loop.
    CTestDialog missing(4242, 0);
    EXPECT_FALSE(missing.Create());
    EXPECT_EQ(missing.DoModal(), -1);
}

// Presses soft-key commands on the tutorial from another thread while its
// modal loop runs, then reads how it ended.
int RunTutorialWith(const std::vector<UINT>& vCommands, std::vector<int>& vPages, CTutorialDialog& dialog) {
    // DoModal blocks the calling thread, so the commands come from this one once the window
    // exists. SendMessageW returns only after the dialog has handled the command, so the page
    // recorded next is the one that command led to. The last command must close the dialog, or
    // DoModal never returns.
    std::thread presser([&] {
        PollUntil([&] { return dialog.m_hWnd != nullptr; });
        for (UINT nId : vCommands) {
            SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(nId, 0), 0);
            vPages.push_back(dialog.m_nPage);
        }
    });
    int nResult = dialog.DoModal();
    // Joining before the return makes vPages complete for the caller to read.
    presser.join();
    return nResult;
}

// In the second case the third "next" stays on page 2, the last one; "back" then gives 1, "next"
// 2, and the closing command leaves the page at 2. Skipping and finishing both return IDCANCEL.
TEST_F(DialogFrameworkTest, TutorialWalksItsPagesAndNeverEndsWithOk) {
    struct Case {
        const char* pszName;
        std::vector<UINT> vCommands;
        std::vector<int> vPages;
    };
    const Case cases[] = {
        {"back on the first page does nothing", {ID_TUTORIAL_BACK, ID_TUTORIAL_SKIP}, {0, 0}},
        {"next walks to the end and stops there",
         {ID_NEXT, ID_NEXT, ID_NEXT, ID_TUTORIAL_BACK, ID_NEXT, ID_TUTORIAL_END},
         {1, 2, 2, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTutorialDialog dialog;
        std::vector<int> vPages;
        EXPECT_EQ(RunTutorialWith(c.vCommands, vPages, dialog), IDCANCEL);
        EXPECT_EQ(vPages, c.vPages);
    }
}

// A modeless dialog is enough here: SendMessageW to a window of the same thread calls its
// procedure directly, so no message loop is needed.
TEST_F(DialogFrameworkTest, TutorialShowsOneBarPerPage) {
    CTutorialDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // The handles are read once, so changing the page must show and hide these same three windows,
    // not create new ones.
    const HWND bars[] = {dialog.m_hBarFirst, dialog.m_hBarMiddle, dialog.m_hBarLast};
    for (int nPage = 0; nPage < CTutorialDialog::kPageCount; ++nPage) {
        SCOPED_TRACE(nPage);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(IsWindowVisible(bars[i]) != FALSE, i == nPage);
        EXPECT_EQ(dialog.m_pszText, CTutorialDialog::PageText(nPage));
        // On the last page this changes nothing and leaves the dialog open, so the check after the
        // loop still has a window to send to.
        SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_NEXT, 0), 0);
    }
    // Commands outside the tutorial's own are left to others.
    EXPECT_EQ(SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_ABOUT, 0), 0), 0);
    DestroyWindow(dialog.m_hWnd);
}

}  // namespace
