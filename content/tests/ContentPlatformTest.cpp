/*
 * Drives the installed platform through the items' actions and checks what comes out: the argument
 * given to a browser script, files under a temporary device root, and message boxes. Each test has
 * its own root and main window, so numbered files such as 1.sms start afresh. An action that shows
 * a box holds up the test thread until the box is answered, which is why a script on a second
 * thread does that. The browser script reports through a file, and the tests wait for it to
 * appear.
 */
#include "content/ContentPlatform.h"

#include "content/Classifier.h"
#include "content/ContentActions.h"
#include "content/TaggedData.h"
#include "content/WideText.h"
#include "platform/ui/Automation.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/PumpUntil.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// SetUseIEQuery takes a plain function, so its answer sits in a file-level flag that a test can
// flip.
bool s_bUseIE = true;
bool UseIE() { return s_bUseIE; }

LRESULT PlainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Runs an action on this thread while a script, as a person at the phone would,
// looks at the message box it shows and answers it. Whether the script saw what
// it expected; a script that fails closes any box itself, so nothing hangs.
template <typename F>
bool RunWithAnswer(const char* pszScript, F action) {
    ui::CAutomationScript script;
    script.LoadText(pszScript);
    bool bOk = false;
    std::atomic<bool> bDone{false};
    std::thread runner([&] {
        bOk = script.Run();
        // If the script gave up, the action may still be held in its box; the posted OK lets it
        // return.
        if (!bOk) PostMessageW(GetActiveWindow(), WM_COMMAND, IDOK, 0);
        // Set last, so that the script's result is complete once the flag is seen.
        bDone = true;
    });
    action();
    // An action without a box returns at once while the script is still waiting; messages are
    // served here until the script ends.
    bool bEnded = PumpUntil([&] { return bDone.load(); });
    // Joined before bOk is read and before the locals that the thread refers to go out of scope.
    runner.join();
    return bEnded && bOk;
}

class ContentPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed for each test, as TearDown takes the platform out again.
        InstallContentPlatform();
        ::setenv("MOXEL_SERVER", "moxel.example", 1);
        // A class name can be registered once per process, while SetUp runs for each test; the
        // static keeps the result of the first run.
        static const bool s_bRegistered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = u"ContentMain";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(s_bRegistered);
        m_hWnd = CreateWindowExW(0, u"ContentMain", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        SetContentMainWindow(m_hWnd);
    }
    void TearDown() override {
        // Cleared before the window goes, so that no handle of a destroyed window stays set.
        SetContentMainWindow(nullptr);
        DestroyWindow(m_hWnd);
        SetUseIEQuery(nullptr);
        SetContentPlatform(nullptr);
        ::unsetenv("MOXEL_SERVER");
        ::unsetenv("MOXEL_BROWSER");
    }

    // A browser that writes how many arguments it got and the first one.
    std::filesystem::path MakeRecordingBrowser() {
        const std::filesystem::path script = m_root.Path() / "browser.sh";
        // The script writes to a .tmp file and then renames it, so the .out file never shows up
        // half written. The argument count comes first to prove that an address arrived in one
        // piece.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("MOXEL_BROWSER", script.c_str(), 1);
        return m_root.Path() / "browser.sh.out";
    }

    // What the browser was given, waiting for it a generous while.
    static std::string WaitForBrowser(const std::filesystem::path& out) {
        PollUntil([&] { return std::filesystem::exists(out); });
        std::string strGot = ReadWholeFile(out);
        // Removed so that the next row waits for its own launch and does not read this one's
        // result.
        std::filesystem::remove(out);
        return strGot;
    }

    CTempDeviceRoot m_root;
    HWND m_hWnd = nullptr;
};

// A box that must not appear: the script waits for it a while and fails.
constexpr char kNoBoxScript[] = "expect \"Результат\" 1000\nanswer ok\n";

TEST_F(ContentPlatformTest, AddressesOpenThroughTheRedirectUnlessTheServersOwn) {
    const std::filesystem::path out = MakeRecordingBrowser();
    struct Case {
        const char16_t* pszURL;
        const char* pszOpened;
    };
    // A foreign address goes whole and unencoded behind the server's "/url/"; the leading "1|"
    // shows that its blank did not split it. The server's own address passes unchanged, with or
    // without a scheme and in capitals too. "-flag" reaches the browser inside an http address and
    // not as something it could take for an option.
    const Case aCases[] = {
        {u"http://a.example/?q=1&b=two words", "1|http://moxel.example/url/http://a.example/?q=1&b=two words"},
        {u"HTTP://MOXEL.EXAMPLE/m/help", "1|HTTP://MOXEL.EXAMPLE/m/help"},
        {u"moxel.example/x;y", "1|moxel.example/x;y"},
        {u"-flag", "1|http://moxel.example/url/-flag"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszOpened);
        CTaggedLink link;
        // Set directly, because Parse would cut the first address at its blank.
        link.m_strURL = c.pszURL;
        link.DoAction();
        EXPECT_EQ(WaitForBrowser(out), c.pszOpened);
    }
}

TEST_F(ContentPlatformTest, DefaultHandlerOrBuiltInBrowserGetsTheAddress) {
    const std::filesystem::path out = MakeRecordingBrowser();
    SetUseIEQuery(UseIE);
    // Whichever answer the query gives, the script named by MOXEL_BROWSER gets the address
    // unchanged.
    for (bool bUseIE : {false, true}) {
        s_bUseIE = bUseIE;
        EXPECT_TRUE(OpenURL(u"http://moxel.example/m/invite", false));
        EXPECT_EQ(WaitForBrowser(out), "1|http://moxel.example/m/invite");
    }
    // False reports that nothing was opened: first for an address that reads like an option, then
    // for a browser that does not exist.
    EXPECT_FALSE(OpenURL(u"--help", true));
    ::setenv("MOXEL_BROWSER", (m_root.Path() / "missing").c_str(), 1);
    EXPECT_FALSE(OpenURL(u"http://moxel.example/", true));
}

TEST_F(ContentPlatformTest, SmsGoesToTheOutboxAndIsConfirmed) {
    const std::unique_ptr<CTaggedData> pSms = ClassifyText(u"smsto:+79001234567:Встреча: в 10");
    ASSERT_NE(pSms, nullptr);
    EXPECT_TRUE(RunWithAnswer("expect \"Сообщение отправлено\" 3000\nexpect \"Результат опареции\"\nanswer ok\n",
                              [&] { pSms->DoAction(); }));
    // The number stands in a header line, a blank line follows, then the message in UTF-8 with its
    // own colon intact.
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "Services" / "Outbox" / "1.sms"),
              "To: +79001234567\n\nВстреча: в 10");
}

TEST_F(ContentPlatformTest, FailedSmsShowsNothing) {
    // No number: the service refuses the message.
    CTaggedSms sms;
    sms.m_strNumber = u"";
    sms.m_strText = u"x";
    // False is the wanted result: the script gave up after its wait because no box came.
    EXPECT_FALSE(RunWithAnswer(kNoBoxScript, [&] { sms.DoAction(); }));
    EXPECT_FALSE(std::filesystem::exists(m_root.Path() / "Services" / "Outbox" / "1.sms"));
}

TEST_F(ContentPlatformTest, CallIsLogged) {
    const std::unique_ptr<CTaggedData> pPhone = ClassifyText(u"tel:+7 (495) 123-45-67");
    ASSERT_NE(pPhone, nullptr);
    pPhone->DoAction();
    // The number is logged as written, with its blanks, brackets and dashes.
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "Services" / "CallLog.txt"), "+7 (495) 123-45-67\n");
}

TEST_F(ContentPlatformTest, CardBecomesAContact) {
    const std::unique_ptr<CTaggedData> pCard = ClassifyText(u"bizcard:n:Иван;x:Petrov;c:A, B;m:+7900;;");
    ASSERT_NE(pCard, nullptr);
    EXPECT_TRUE(RunWithAnswer("expect \"Добавление прошло успешно\" 3000\nexpect \"Результат операции\"\nanswer ok\n",
                              [&] { pCard->DoAction(); }));
    // The last name comes first in N and second in FN. The comma in the company is escaped, as
    // vCard requires, and fields missing from the card, such as the email, leave no line.
    EXPECT_EQ(ReadWholeFile(m_root.Path() / "Services" / "Contacts" / "1.vcf"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Petrov;Иван;;;\r\nFN:Иван Petrov\r\nORG:A\\, B\r\n"
              "TEL;TYPE=CELL:+7900\r\nEND:VCARD\r\n");

    // A contact store that cannot be written: the error message.
    std::filesystem::remove_all(m_root.Path() / "Services");
    // A plain file in the folder's place means that no contact can be created below it.
    std::ofstream(m_root.Path() / "Services") << "not a folder";
    EXPECT_TRUE(RunWithAnswer("expect \"Ошибка при добавлении в контакты\" 3000\nanswer ok\n",
                              [&] { pCard->DoAction(); }));
}

TEST_F(ContentPlatformTest, FavoriteNameIsTheHostNameOnly) {
    struct Case {
        std::u16string strURL;
        const char16_t* pszName;  // null: refused
    };
    // User name, password and port are dropped, and letter case is kept. A missing scheme or an
    // empty host is refused, and so are "%", "\" and "[", which IsHostNameUnit does not accept.
    // With 256 units of host and 4 of ".url" the name reaches 260, which leaves no room for the
    // terminator.
    const Case aCases[] = {
        {u"http://www.example.com/path?q=1", u"www.example.com.url"},
        {u"HTTP://User:Pw@Host.Example:8080/", u"Host.Example.url"},
        {u"https://a.example", u"a.example.url"},
        {u"www.example.com/no-scheme", nullptr},
        {u"http:///path", nullptr},
        {u"http://..%2F..%2Fevil/", nullptr},
        {u"http://a\\b/", nullptr},
        {u"http://[::1]/", nullptr},
        {u"http://" + std::u16string(256, u'a') + u"/", nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(ToUtf8(c.strURL));
        CTaggedLink link;
        link.m_strURL = c.strURL;
        char16_t szName[kFavoriteNameChars] = u"untouched";
        const bool bOk = link.GetFavoriteName(szName);
        EXPECT_EQ(bOk, c.pszName != nullptr);
        // GetFavoriteName fills the buffer only once all its checks have passed, so after a
        // refusal there is no name to compare.
        if (bOk) {
            EXPECT_EQ(std::u16string(szName), c.pszName);
        }
    }
    // The longest name that fits: 255 units of host, ".url" and the terminator.
    CTaggedLink link;
    link.m_strURL = u"http://" + std::u16string(255, u'h');
    char16_t szName[kFavoriteNameChars];
    // Fatal, because the buffer has no initial value and is read next.
    ASSERT_TRUE(link.GetFavoriteName(szName));
    // 255 + 4 = 259 units, one less than the 260 of the buffer.
    EXPECT_EQ(std::u16string(szName).size(), kFavoriteNameChars - 1);
    // A text item has no favourites name to offer.
    EXPECT_FALSE(CTaggedText().GetFavoriteName(szName));
}

}  // namespace
