// The history dialog: in the real program on history files made by the test,
// and in process for what no key of the phone can do alone (choosing the
// selected entry a second time).

#include "app/HistoryDialog.h"
#include "app/res/Resource.h"
#include "app/tests/ProgramRun.h"
#include "content/ContentPlatform.h"
#include "history/History.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "settings/Settings.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using HistoryDialogTest = CProgramTest;

// The wait for "Меню" comes first because the splash shown at start would take the keys. Enter
// then chooses the menu's first line without moving.
constexpr char kOpenHistory[] = "expect Меню 15000\nkey right-soft\nkey enter\n";
// These keys act on the menu of the window in front, so they delete only while the history dialog
// is open; the menu opens on its first line and one step down reaches the deletion.
constexpr char kMenuDelete[] = "key right-soft\nkey down\nkey enter\n";
constexpr char kMenuDeleteAll[] = "key right-soft\nkey down\nkey down\nkey enter\n";


// The entries' texts from top to bottom, each the painted text right below a
// painted time.
std::vector<std::string> ListedEntries(const std::string& strDump) {
    std::vector<CPainted> v = PaintedTexts(strDump);
    std::vector<std::string> vEntries;
    // A time such as "17.12.2009 14:05" has 16 characters, with '.' at index 2 and ' ' at index
    // 10. Writing the bound as i + 1 < size keeps an empty list from wrapping below zero and
    // leaves out a time painted last, which has no text after it.
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i].m_strText.size() == 16 && v[i].m_strText[2] == '.' && v[i].m_strText[10] == ' ' &&
            v[i].m_nBottom <= v[i + 1].m_nTop)
            vEntries.push_back(v[i].m_strText + " " + v[i + 1].m_strText);
    return vEntries;
}

TEST_F(HistoryDialogTest, EntriesShowNewestFirstAndADeletionKeepsTheOthersOldestFirst) {
    InstallLaterRun();
    // The list is built oldest first, the order the history file keeps, while the dialog shows the
    // reverse.
    CTaggedDataList entries;
    entries.push_back(MakeItem(u"tel:+74950000001", 2009, 12, 17, 14, 5));
    entries.push_back(MakeItem(u"Второй", 2009, 12, 18, 9, 30));
    entries.push_back(MakeItem(u"http://example.com/third", 2010, 1, 2, 23, 59));
    StoreHistory(entries);
    // Select the second entry, delete it, press Enter at once, close; open again.
    CRun run = Run(std::string(kOpenHistory) + "expect \"17.12.2009 14:05\"\ndump\nkey down\n" + kMenuDelete +
                   "key enter\nwait 300\ndump\nkey left-soft\nkey right-soft\nkey enter\n"
                   "expect \"17.12.2009 14:05\"\ndump\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    // One dump before the deletion, one after the Enter that follows it, and one from the dialog
    // opened again.
    ASSERT_EQ(vDumps.size(), 3u) << run.m_strOut;
    // The phone entry is shown without its "tel:", while the web address keeps its scheme.
    const std::vector<std::string> vAll = {"02.01.2010 23:59 http://example.com/third", "18.12.2009 09:30 Второй",
                                           "17.12.2009 14:05 +74950000001"};
    EXPECT_EQ(ListedEntries(vDumps[0]), vAll);
    // Nothing is selected after the deletion, so Enter opened nothing.
    EXPECT_NE(vDumps[1].find("items=2 selected=-1"), std::string::npos) << vDumps[1];
    // This caption belongs to the results dialog, so its absence shows that no entry was opened.
    EXPECT_EQ(vDumps[1].find("В избранное"), std::string::npos) << vDumps[1];
    // Row 1 of the first dump is the one gone: the single "key down" had moved from row 0 to it.
    EXPECT_EQ(ListedEntries(vDumps[2]), (std::vector<std::string>{vAll[0], vAll[2]}));

    // The file must still run oldest first, so what was the bottom row on the screen is now
    // stored[0].
    CTaggedDataList stored = StoredHistory();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(std::u16string(stored[0]->GetDisplayText()), u"+74950000001");
    EXPECT_EQ(std::u16string(stored[1]->GetDisplayText()), u"http://example.com/third");
}

TEST_F(HistoryDialogTest, DeleteAllLeavesAnEmptyFileAndAnEmptyHistoryGreysTheMenu) {
    InstallLaterRun();
    CTaggedDataList entries;
    entries.push_back(MakeItem(u"Один", 2011, 3, 4, 5, 6));
    entries.push_back(MakeItem(u"Два", 2011, 3, 4, 5, 7));
    StoreHistory(entries);
    CRun run = Run(std::string(kOpenHistory) + "expect \"04.03.2011 05:07\"\n" + kMenuDeleteAll +
                   "key right-soft\ndump\nkey right-soft\nkey left-soft\nkey right-soft\nkey enter\n"
                   "key right-soft\ndump\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    // Checked apart from the contents, because StoredHistory() gives an empty list for a missing
    // file as well.
    EXPECT_TRUE(HistoryFileExists());
    EXPECT_TRUE(StoredHistory().empty());
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), 2u) << run.m_strOut;
    // Right after "Удалить все", and in a dialog opened on the empty history.
    for (const std::string& strDump : vDumps) {
        EXPECT_NE(strDump.find("items=0"), std::string::npos) << strDump;
        std::vector<CMenuLine> vMenu = PopupItems(strDump, 0);
        ASSERT_EQ(vMenu.size(), 4u) << strDump;
        for (const CMenuLine& line : vMenu) {
            // A separator comes back from PopupItems as "-", and its enabled flag means nothing
            // here.
            if (line.m_strText != "-") {
                EXPECT_FALSE(line.m_bEnabled) << line.m_strText;
            }
        }
    }
}

TEST_F(HistoryDialogTest, AnEntryOpensInTheResultsDialogOrAtOnceOnTheProductServer) {
    InstallLaterRun();
    // This has to precede Run(), since the program gets its environment when it is started.
    RecordBrowser();
    CTaggedDataList entries;
    entries.push_back(MakeItem(u"http://moxel.example/m/offer", 2012, 5, 6, 7, 8));
    entries.push_back(MakeItem(u"tel:+74951234567", 2012, 5, 6, 7, 9));
    StoreHistory(entries);
    // Enter opens the selected (newest) entry; "Открыть" the other.
    CRun run = Run(std::string(kOpenHistory) + "expect \"06.05.2012 07:09\"\nkey enter\nexpect Позвонить\ndump\n" +
                   "key left-soft\nkey down\nkey right-soft\nkey enter\nwait 500\ndump\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), 2u) << run.m_strOut;
    EXPECT_NE(vDumps[0].find("id=1011 text=\"Номер телефона\""), std::string::npos) << vDumps[0];
    EXPECT_EQ(vDumps[1].find("В избранное"), std::string::npos) << vDumps[1];
    // The history dialog is still in front with row 1, the older entry, selected: the web address
    // went to the browser without a results dialog.
    EXPECT_NE(vDumps[1].find("items=2 selected=1"), std::string::npos) << vDumps[1];
    // Comparing the whole log also shows that the phone entry, opened first, started no browser.
    EXPECT_EQ(BrowserLog(), std::vector<std::string>{"http://moxel.example/m/offer"});
}

// In process: the dialog made modeless over the application's resources, its
// list box notified directly.
TEST(HistoryDialogInProcessTest, ChoosingTheSelectedEntryAgainOpensItAndAnotherOnlySelects) {
    CTempDeviceRoot root;
    // The handle is a bare number and not a loaded module; the resources are registered under the
    // same value.
    g_hInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t(0x5100));
    RegisterApplicationResources(g_hInstance);
    InstallContentPlatform();
    fs::path pathLog = root.Path() / "browser.log";
    fs::path pathBrowser = root.Path() / "browser.sh";
    // Each start of this script appends its first argument as one line, so the log counts the
    // openings as well as naming them.
    std::ofstream(pathBrowser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << pathLog.string() << "'\n";
    // Without the execute permission the script could not be started as a program.
    fs::permissions(pathBrowser, fs::perms::owner_all);
    ::setenv("MOXEL_BROWSER", pathBrowser.c_str(), 1);

    CHistory store;
    CTaggedDataList entries;
    entries.push_back(MakeItem(u"http://moxel.example/older", 2013, 1, 1, 1, 1));
    entries.push_back(MakeItem(u"http://moxel.example/newer", 2013, 1, 1, 1, 2));
    // The entries go straight into the store, oldest first and with no file involved. Shown newest
    // first, "newer" is row 0 and "older" is row 1.
    store.m_Entries = std::move(entries);
    CHistoryDialog dialog(store);
    ASSERT_TRUE(dialog.Create());
    HWND hList = GetDlgItem(dialog.m_hWnd, IDC_HISTORY_LIST);
    // LB_SETCURSEL changes the selection without notifying the parent, so the notice a user's
    // choice would cause is sent by hand, with the control's id in the low word and the code in
    // the high word.
    auto Choose = [&](int nIndex) {
        SendMessageW(hList, LB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
        SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_HISTORY_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(hList));
    };
    Choose(1);
    EXPECT_EQ(dialog.m_nSel, 1);
    // The same row a second time is what opens the entry; the first choice only made it the
    // selected one.
    Choose(1);
    // The browser script is a process of its own and writes its line some time after SendMessageW
    // has returned, hence the polling.
    EXPECT_TRUE(PollUntil([&] { return ReadWholeFile(pathLog) == "http://moxel.example/older\n"; }))
        << ReadWholeFile(pathLog);
    Choose(0);
    EXPECT_EQ(dialog.m_nSel, 0);
    // Other notices of the list are not the dialog's.
    EXPECT_FALSE(dialog.OnCommand(IDC_HISTORY_LIST, 2));
    DestroyWindow(dialog.m_hWnd);
    ::unsetenv("MOXEL_BROWSER");
    // Still the one line from the second Choose(1); choosing row 0 was a first choice.
    EXPECT_EQ(ReadWholeFile(pathLog), "http://moxel.example/older\n");
}

}  // namespace
