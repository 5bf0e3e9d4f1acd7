// The application shell end to end, on the real program driven by scripts:
// start-up failures, scan results reaching the screen, pause and resume around
// dialogs and power transitions, the settings' moments, the menu commands and
// the update boxes.

#include "app/tests/ProgramRun.h"
#include "settings/Settings.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ShellTest = CProgramTest;

// Menu paths from the main window, as keys.
constexpr char kMenuHistory[] = "key right-soft\nkey enter\n";
constexpr char kMenuInvite[] = "key right-soft\nkey down\nkey enter\n";
constexpr char kMenuUpdate[] = "key right-soft\nkey down\nkey down\nkey down\nkey enter\n";
constexpr char kMenuSettings[] = "key right-soft\nkey down\nkey down\nkey right\n";  // "Макро" highlighted
constexpr char kMenuHelp[] = "key right-soft\nkey up\nkey right\n";                 // "Помощь" highlighted
constexpr char kMenuAbout[] = "key right-soft\nkey up\nkey right\nkey down\nkey down\nkey enter\n";
constexpr char kBack[] = "key left-soft\n";

// How long each picture of the tests' cameras stays in view: long enough for
// a script to act within one picture, also under the sanitizers.
constexpr int kPictureMs = 3000;
const std::string kWaitPicture = "wait " + std::to_string(kPictureMs) + "\n";
// Waiting past the picture that is in view when the main window first shows.
const std::string kWaitPastPicture = "wait " + std::to_string(kPictureMs + 1000) + "\n";

constexpr char kPhone[] = "tel:+74951234567";
constexpr char kPhoneNumber[] = "+74951234567";


bool HasDialog(const std::string& strDump) { return strDump.find("dialog class") != std::string::npos; }

TEST_F(ShellTest, StartUpFailuresShowTheirBoxAndLeaveTheStoredSettings) {
    struct Case {
        const char* pszName;
        const char* pszEnv;
        const char* pszValue;
        const char* pszMessage;
        const char* pszShot;
    };
    const Case cases[] = {
        {"no camera", "MOXEL_CAMERA", "none", "Ошибка инициализации камеры", "startup-camera"},
        {"no worker thread", "MOXEL_TEST_REFUSE_WORKER_THREAD", "1", "Ошибка инициализации декодера",
         "startup-decoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        InstallLaterRun();
        m_mapEnv.clear();
        SetEnv(c.pszEnv, c.pszValue);
        ASSERT_TRUE(StoreSetting(s_pszSound, 0));
        ASSERT_TRUE(StoreSetting(s_pszMacro, 1));
        ASSERT_TRUE(StoreSetting(s_pszHistory, 0));
        CRun run = Run("expect \"" + std::string(c.pszMessage) + "\" 15000\ndump\nscreenshot " + Artefact(c.pszShot) +
                       "\nanswer ok\n");
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        std::vector<std::string> vDumps = Dumps(run.m_strOut);
        ASSERT_FALSE(vDumps.empty());
        EXPECT_NE(vDumps.back().find("caption=\"Ошибка\""), std::string::npos) << vDumps.back();
        // The program ended without writing what it never read.
        EXPECT_EQ(StoredSetting(s_pszSound), 0);
        EXPECT_EQ(StoredSetting(s_pszMacro), 1);
        EXPECT_EQ(StoredSetting(s_pszHistory), 0);
        EXPECT_EQ(StoredSetting(s_pszUseIE), -1);
        EXPECT_EQ(StoredSetting(s_pszFirstRun), 0);
    }
}

TEST_F(ShellTest, ScanResultsShowTheirDialogAndServerAddressesOpenAtOnce) {
    InstallLaterRun();
    RecordBrowser();
    ShowCodes({kPhone, "", "Привет, мир", "", "http://moxel.example/m/news", ""}, kPictureMs);
    CRun run = Run("expect \"Номер телефона\" 20000\ndump\n" + kWaitPicture + kBack +
                   "wait 300\ndump\n"
                   "expect \"Привет, мир\" 10000\ndump\n" + kWaitPicture + kBack + kWaitPastPicture +
                   // The browser came in front; back in the scanner the next picture is empty.
                   kWaitPicture + "foreground moxel\nwait 1000\ndump\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), 4u) << run.m_strOut;
    // The phone number with its call button.
    EXPECT_NE(vDumps[0].find("text=\"" + std::string(kPhoneNumber) + "\""), std::string::npos);
    EXPECT_NE(vDumps[0].find("id=1010 text=\"Позвонить\" visible=1"), std::string::npos) << vDumps[0];
    // "Назад" returns to the main window, active, with the camera's picture.
    EXPECT_FALSE(HasDialog(vDumps[1])) << vDumps[1];
    EXPECT_NE(vDumps[1].find("window class=\"PLOVENT\" id=0 text=\"Moxel Сканер\" visible=1 enabled=1"),
              std::string::npos);
    EXPECT_TRUE(ShowsPreview(vDumps[1])) << vDumps[1];
    // Plain text: "Текст" and no action button.
    EXPECT_NE(vDumps[2].find("id=1011 text=\"Текст\""), std::string::npos) << vDumps[2];
    EXPECT_NE(vDumps[2].find("id=1010 text=\"\" visible=0"), std::string::npos) << vDumps[2];
    // The product server's page opened in the browser without a dialog.
    EXPECT_FALSE(HasDialog(vDumps[3])) << vDumps[3];
    EXPECT_EQ(run.m_strOut.find("Ссылка"), std::string::npos);
    EXPECT_EQ(BrowserLog(), std::vector<std::string>{"http://moxel.example/m/news"});
    // Every scan went into the history, in order.
    CTaggedDataList history = StoredHistory();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(std::u16string(history[0]->GetDisplayText()), u"+74951234567");
    EXPECT_EQ(std::u16string(history[1]->GetDisplayText()), u"Привет, мир");
    EXPECT_EQ(std::u16string(history[2]->GetDisplayText()), u"http://moxel.example/m/news");
}

TEST_F(ShellTest, AScanStaysInTheHistoryOnceWhileInViewAndAgainAfterFourMinutes) {
    struct Case {
        const char* pszName;
        int nStoredMinutesAgo;  // 0: nothing stored before
        std::size_t nEntriesAfter;
    };
    const Case cases[] = {
        {"first scan", 0, 1},
        {"stored three minutes ago", 3, 1},
        {"stored five minutes ago", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        InstallLaterRun();
        CTaggedDataList before;
        if (c.nStoredMinutesAgo > 0) before.push_back(MakeItemAt(u"tel:+74951234567", -c.nStoredMinutesAgo));
        StoreHistory(before);
        ShowCodes({kPhone}, kPictureMs);
        // The picture stays: after each "Назад" the code is read again.
        std::string strScript;
        for (int i = 0; i < 3; ++i) strScript += "expect \"Номер телефона\" 20000\n" + std::string(kBack);
        CRun run = Run(strScript + "quit\n");
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        EXPECT_EQ(StoredHistory().size(), c.nEntriesAfter);
    }
}

TEST_F(ShellTest, DialogsPauseRecognitionAndReleaseTheCameraUntilTheyClose) {
    struct Case {
        const char* pszName;
        const char* pszOpen;
        const char* pszShown;
    };
    const Case cases[] = {
        {"history", kMenuHistory, "Удалить"},
        {"about box", kMenuAbout, "Версия 1.4.263"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        InstallLaterRun();
        // A picture without a code, then the code, which comes while the dialog is open.
        ShowCodes({"", kPhone}, kPictureMs);
        CRun run = Run("expect Меню 15000\ndump\n" + std::string(c.pszOpen) + "wait 300\ndump\n" + kWaitPastPicture +
                       "dump\n" + kBack + "expect \"Номер телефона\" 10000\nquit\n");
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        std::vector<std::string> vDumps = Dumps(run.m_strOut);
        ASSERT_EQ(vDumps.size(), 3u) << run.m_strOut;
        EXPECT_TRUE(ShowsPreview(vDumps[0])) << vDumps[0];
        for (int i = 1; i < 3; ++i) {
            EXPECT_FALSE(ShowsPreview(vDumps[i])) << vDumps[i];
            EXPECT_EQ(vDumps[i].find("Номер телефона"), std::string::npos) << vDumps[i];
        }
    }
}

TEST_F(ShellTest, PowerOffPausesAndPowerOnResumesOnlyWithTheMainWindowInFront) {
    struct Case {
        const char* pszName;
        std::string strScript;  // from the main window's first showing to the check of the pause
        std::string strResume;
    };
    const Case cases[] = {
        {"main window in front", "power off\nwait 300\ndump\n" + kWaitPastPicture + "dump\n", "power on\n"},
        {"another program in front",
         "foreground other\npower off\nwait 300\npower on\nwait 300\ndump\n" + kWaitPastPicture + "dump\n",
         "foreground moxel\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        InstallLaterRun();
        ShowCodes({"", kPhone}, kPictureMs);
        CRun run = Run("expect Меню 15000\n" + c.strScript + c.strResume + "expect \"Номер телефона\" 10000\nquit\n");
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        std::vector<std::string> vDumps = Dumps(run.m_strOut);
        ASSERT_EQ(vDumps.size(), 2u) << run.m_strOut;
        for (const std::string& strDump : vDumps) {
            EXPECT_FALSE(ShowsPreview(strDump)) << strDump;
            EXPECT_FALSE(HasDialog(strDump)) << strDump;
        }
    }
}

TEST_F(ShellTest, SettingsReachTheRegistryAtTheirMomentOnly) {
    InstallLaterRun();
    ASSERT_TRUE(StoreSetting(s_pszSound, 1));
    ASSERT_TRUE(StoreSetting(s_pszHistory, 0));
    ASSERT_TRUE(StoreSetting(s_pszUseIE, 1));
    // Toggle all three, show the menu's checks, and wait to be killed.
    std::string strToggles = std::string(kMenuSettings) + "key down\nkey enter\n" + kMenuSettings +
                             "key down\nkey down\nkey enter\n" + kMenuSettings +
                             "key down\nkey down\nkey down\nkey enter\n" + kMenuSettings;
    pid_t pid = Start("expect Меню 15000\n" + std::string(kMenuSettings) + "dump\nkey right-soft\n" + strToggles +
                          "dump\nkey right-soft\nwait 60000\n",
                      "", "crash");
    PollUntil([&] { return Dumps(OutputSoFar("crash")).size() >= 2; }, kRunTimeoutSeconds * 1000);
    CRun crash = Kill(pid, "crash");
    std::vector<std::string> vDumps = Dumps(crash.m_strOut);
    ASSERT_EQ(vDumps.size(), 2u) << crash.m_strOut << crash.m_strErr;

    // Without a focus range "Макро" is grey; the checks follow the settings.
    std::vector<CMenuLine> vBefore = PopupItems(vDumps[0], 1);
    std::vector<CMenuLine> vAfter = PopupItems(vDumps[1], 1);
    ASSERT_EQ(vBefore.size(), 5u);
    ASSERT_EQ(vAfter.size(), 5u);
    EXPECT_FALSE(vBefore[0].m_bEnabled);
    const bool bCheckedBefore[] = {false, true, false, true};
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(vBefore[static_cast<std::size_t>(i)].m_strText);
        EXPECT_EQ(vBefore[static_cast<std::size_t>(i)].m_bChecked, bCheckedBefore[i]);
        EXPECT_EQ(vAfter[static_cast<std::size_t>(i)].m_bChecked, !bCheckedBefore[i]);
    }
    // After a crash only "Использовать IE" has reached the registry.
    EXPECT_EQ(StoredSetting(s_pszSound), 1);
    EXPECT_EQ(StoredSetting(s_pszHistory), 0);
    EXPECT_EQ(StoredSetting(s_pszUseIE), 0);

    // Ended normally, the program writes the other two at exit.
    CRun run = Run("expect Меню 15000\n" + strToggles + "quit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    EXPECT_EQ(StoredSetting(s_pszSound), 0);
    EXPECT_EQ(StoredSetting(s_pszHistory), 1);
    EXPECT_EQ(StoredSetting(s_pszUseIE), 1);
}

TEST_F(ShellTest, ServerPagesOpenThroughTheBrowser) {
    InstallLaterRun();
    RecordBrowser();
    SetEnv("MOXEL_SERVER", "pages.example:8080");
    // Each page's browser comes in front of the scanner, which comes back for the next.
    const std::string strBack = "wait 500\nforeground moxel\n";
    CRun run = Run("expect Меню 15000\n" + std::string(kMenuInvite) + strBack + kMenuHelp + "key enter\n" + strBack +
                   kMenuHelp + "key up\nkey enter\nwait 500\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    const std::vector<std::string> vExpected = {"http://pages.example:8080/m/invite", "http://pages.example:8080/m/help",
                                                "http://pages.example:8080/m/support"};
    EXPECT_EQ(BrowserLog(), vExpected);
}

TEST_F(ShellTest, UpdateResultsAskOrTellOnlyWhenTheyShould) {
    InstallLaterRun();
    RecordBrowser();
    const std::string strNewer = "send 1126 1 \"http://moxel.example/download/x.cab\"\n";
    CRun run = Run("expect Меню 15000\n"
                   // A check at start without a newer version says nothing.
                   "send 1126 0\nwait 500\ndump\n" +
                   std::string(kMenuUpdate) +
                   "send 1126 0\nexpect \"Нет более новой версии программы\"\ndump\n"
                   "screenshot " + Artefact("update-none") + "\nanswer ok\n"
                   // The request has been answered: the next check is silent again.
                   "send 1126 0\nwait 500\ndump\n" +
                   strNewer + "expect \"Доступна новая версия программы, скачать?\"\nscreenshot " +
                   Artefact("update-newer") + "\nanswer cancel\nwait 300\ndump\n" + strNewer +
                   "expect \"Доступна новая версия программы, скачать?\"\nanswer ok\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), 4u) << run.m_strOut;
    EXPECT_EQ(vDumps[0].find("messagebox"), std::string::npos) << vDumps[0];
    EXPECT_NE(vDumps[1].find("caption=\"Обновление\""), std::string::npos) << vDumps[1];
    EXPECT_EQ(vDumps[2].find("messagebox"), std::string::npos) << vDumps[2];
    // Cancel leaves the program as it was; OK opens the download in the browser and ends it.
    EXPECT_EQ(vDumps[3].find("messagebox"), std::string::npos) << vDumps[3];
    EXPECT_EQ(BrowserLog(), std::vector<std::string>{"http://moxel.example/download/x.cab"});
}

}  // namespace
