// The results dialog's buttons in the real program: each code in view, its
// dialog driven with the phone's keys, and what the device services leave on
// the device root afterwards.

#include "app/tests/ProgramRun.h"

#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ResultsDialogTest = CProgramTest;

struct CFileCheck {
    const char* pszPath;      // below the device root
    const char* pszContains;  // null: the file must not exist
};

struct CActionCase {
    const char* pszName;
    std::string strCode;
    std::string strKeys;  // from the dialog's first showing, the action button focused
    const char* pszBox;   // the box the actions end with, its caption checked; null for none
    std::vector<CFileCheck> vFiles;
};

// Opening an address brings the browser in front. The wait lets that happen first; then the
// scanner comes forward again to take the next keys.
const std::string kBackInFront = "wait 500\nforeground moxel\n";

TEST_F(ResultsDialogTest, EveryButtonReachesItsDeviceService) {
    // A row with a box must dump while that box is open, because the check reads the last dump;
    // the phone row dumps after its cancel, to show that no box is left. In the web row each "key
    // down" moves on one button, and the drafts are numbered in the order of the presses: 1 for
    // SMS, 2 for e-mail.
    const CActionCase cases[] = {
        {"web address: go, favourites, save, SMS, e-mail", "http://www.example.org/a?b=1",
         "key enter\n" + kBackInFront +
             "key down\nkey enter\nexpect \"Добавление прошло успешно\"\ndump\nanswer ok\n"
             "key down\nkey enter\nexpect \"Сохранить как\"\nanswer ok\n"
             "key down\nkey enter\nwait 300\nkey down\nkey enter\nwait 300\n",
         "Добавление прошло успешно",
         {{"Windows/Favorites/www.example.org.url", "[InternetShortcut]\nURL=http://www.example.org/a?b=1\n"},
          {"My Documents/Текст 1.txt", "http://www.example.org/a?b=1"},
          {"Services/Drafts/1.txt", "Account: SMS"},
          {"Services/Drafts/2.txt", "Account: ActiveSync"},
          {"Services/Drafts/2.txt", "http://www.example.org/a?b=1"}}},
        {"an address whose host cannot be taken gives the favourites error", "urlto:www.example.org/x",
         "key down\nkey enter\nexpect \"Ошибка при добавлении в избранное\"\ndump\nanswer ok\n",
         "Ошибка при добавлении в избранное", {{"Windows/Favorites/www.example.org.url", nullptr}}},
        {"SMS: sent at once, and confirmed", "smsto:+79161234567:Привет, мир",
         "key enter\nexpect \"Сообщение отправлено\"\ndump\nanswer ok\n", "Сообщение отправлено",
         {{"Services/Outbox/1.sms", "Привет, мир"}}},
        {"phone: a call, and a cancelled save writes nothing", "tel:+74951234567",
         "key enter\nwait 300\nkey down\nkey enter\nexpect \"Сохранить как\"\nanswer cancel\nwait 300\ndump\n", nullptr,
         {{"Services/CallLog.txt", "+74951234567\n"}, {"My Documents/Текст 1.txt", nullptr}}},
        {"business card: a new contact", "bizcard:n:Иван;x:Петров;m:+79161234567;;",
         "key enter\nexpect \"Добавление прошло успешно\"\ndump\nanswer ok\n", "Добавление прошло успешно",
         {{"Services/Contacts/1.vcf", "Петров"}}},
    };
    for (const CActionCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Files left by an earlier row would spoil the checks: the web row writes "Текст 1.txt",
        // and the phone row demands that it is absent.
        fs::remove_all(m_pathRoot);
        fs::create_directories(m_pathRoot);
        InstallLaterRun();
        RecordBrowser();
        ShowCodes({c.strCode}, 60000);
        CRun run = Run("expect Назад 20000\n" + c.strKeys + "quit\n");
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        std::vector<std::string> vDumps = Dumps(run.m_strOut);
        // The checks below call back(), which is undefined on an empty vector.
        ASSERT_FALSE(vDumps.empty()) << run.m_strOut;
        if (c.pszBox) {
            // Every outcome is told in a box of the same caption, whatever the item.
            EXPECT_NE(vDumps.back().find(c.pszBox), std::string::npos) << vDumps.back();
            // Made a std::string so that the characters are compared, not the pointers. The SMS
            // confirmation has a caption string of its own.
            bool bSms = std::string(c.pszBox) == "Сообщение отправлено";
            EXPECT_NE(vDumps.back().find(bSms ? "caption=\"Результат опареции\"" : "caption=\"Результат операции\""),
                      std::string::npos)
                << vDumps.back();
        } else {
            EXPECT_EQ(vDumps.back().find("messagebox"), std::string::npos) << vDumps.back();
        }
        for (const CFileCheck& file : c.vFiles) {
            SCOPED_TRACE(file.pszPath);
            fs::path path = m_pathRoot / fs::u8path(file.pszPath);
            // The continue also keeps the null pointer away from find below.
            if (!file.pszContains) {
                EXPECT_FALSE(fs::exists(path));
                continue;
            }
            EXPECT_NE(ReadWholeFile(path).find(file.pszContains), std::string::npos) << ReadWholeFile(path);
        }
    }
}

TEST_F(ResultsDialogTest, GoOpensTheAddressThroughTheProductServer) {
    InstallLaterRun();
    RecordBrowser();
    ShowCodes({"http://www.example.org/a?b=1"}, 60000);
    CRun run = Run("expect Назад 20000\nkey enter\nwait 500\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vLog = BrowserLog();
    ASSERT_EQ(vLog.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(vLog[0].rfind("http://moxel.example/url/", 0), 0u) << vLog[0];
    EXPECT_NE(vLog[0].find("www.example.org"), std::string::npos) << vLog[0];
}

}  // namespace
