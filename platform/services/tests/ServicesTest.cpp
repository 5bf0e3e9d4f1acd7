#include "platform/services/DeviceFiles.h"
#include "platform/services/Mail.h"
#include "platform/services/Shell.h"
#include "platform/services/Sms.h"
#include "tools/testsupport/RecordingBrowser.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// GoogleTest builds a new fixture for each test, so each gets its own m_root and numbering can be
// expected to start at 1.
class ServicesTest : public ::testing::Test {
protected:
    static std::string Read(const std::filesystem::path& path) { return ReadWholeFile(path); }
    CTempDeviceRoot m_root;
};

TEST_F(ServicesTest, NumberedFilesNeverOverwrite) {
    const std::filesystem::path folder = m_root.Path() / "Box";
    ASSERT_TRUE(WriteNumberedDeviceFile(u"\\Box", ".txt", "first"));
    ASSERT_TRUE(WriteNumberedDeviceFile(u"\\Box", ".txt", "second"));
    // Leaves a gap below 2.txt. The third write must fill the gap, since the search restarts at 1
    // on each call, and must leave "second" alone.
    std::filesystem::remove(folder / "1.txt");
    ASSERT_TRUE(WriteNumberedDeviceFile(u"\\Box", ".txt", "third"));
    EXPECT_EQ(Read(folder / "1.txt"), "third");
    EXPECT_EQ(Read(folder / "2.txt"), "second");
}

TEST_F(ServicesTest, ShellStartsOnlyTheBrowserWithOneAddress) {
    // Stand-ins for the desktop's default handler (found on PATH) and for the
    // built-in browser (MOXEL_BROWSER).
    const std::filesystem::path bin = m_root.Path() / "bin";
    // Both recorders share one folder but have different names, so a start through PATH can be
    // told from one through MOXEL_BROWSER.
    CRecordingBrowser desktop(bin, "xdg-open");
    CRecordingBrowser builtIn(bin, "browser");
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned;
    // it is also needed to restore PATH at the end.
    const std::string strPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + strPath).c_str(), 1);
    ::setenv("MOXEL_BROWSER", builtIn.Program().c_str(), 1);
    struct Case {
        const char16_t* pszFile;
        const char16_t* pszParameters;
        const CRecordingBrowser* pBrowser;  // null: nothing may start
        const char* pszOpened;
    };
    // The first three rows must start a browser. The second shows that blanks and shell characters
    // stay within one argument, the third that the program path is matched without regard to case.
    // The rest are refused: another program, an address with parameters, addresses that begin with
    // "-", and a missing address.
    const Case aCases[] = {
        {u"http://a.example/", nullptr, &desktop, "http://a.example/"},
        {kBuiltInBrowser, u"http://a.example/ x; rm -rf /", &builtIn, "http://a.example/ x; rm -rf /"},
        {u"\\WINDOWS\\IEXPLORE.EXE", u"http://a.example/", &builtIn, "http://a.example/"},
        {u"\\Windows\\other.exe", u"http://a.example/", nullptr, ""},
        {u"http://a.example/", u"--new-window", nullptr, ""},
        {u"-x", nullptr, nullptr, ""},
        {kBuiltInBrowser, u"--help", nullptr, ""},
        {kBuiltInBrowser, nullptr, nullptr, ""},
    };
    std::size_t nStarts = 0;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszOpened);
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpFile = c.pszFile;
        info.lpParameters = c.pszParameters;
        // Recorders keep their entries across rows, so the wait below looks for one more than
        // before and not for a fixed number.
        const std::size_t nBefore = c.pBrowser != nullptr ? c.pBrowser->Opened().size() : 0;
        EXPECT_EQ(ShellExecuteEx(&info) != FALSE, c.pBrowser != nullptr);
        // The token must be present exactly when a start succeeded, as every row sets
        // SEE_MASK_NOCLOSEPROCESS.
        EXPECT_EQ(info.hProcess != nullptr, c.pBrowser != nullptr);
        if (c.pBrowser == nullptr) continue;
        // The browser is a separate process and may record its address after ShellExecuteEx has
        // returned.
        ASSERT_TRUE(c.pBrowser->WaitForOpened(nBefore + 1));
        EXPECT_EQ(c.pBrowser->Opened().back(), c.pszOpened);
        ++nStarts;
    }
    // Comparing totals catches a start in the wrong browser, which the check of the expected one
    // alone would miss. Three rows start something, so both sides are 3.
    EXPECT_EQ(desktop.Opened().size() + builtIn.Opened().size(), nStarts);

    // Without the setting, the built-in browser is the desktop's handler too.
    ::unsetenv("MOXEL_BROWSER");
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.lpFile = kBuiltInBrowser;
    info.lpParameters = u"http://b.example/";
    EXPECT_TRUE(ShellExecuteEx(&info));
    // The desktop recorder already holds the address from the first row, so this start is its
    // second.
    ASSERT_TRUE(desktop.WaitForOpened(2));
    EXPECT_EQ(desktop.Opened().back(), "http://b.example/");
    ::setenv("PATH", strPath.c_str(), 1);
}

TEST_F(ServicesTest, SmsRefusesClosedHandlesAndReadsAFullAddressSafely) {
    SMS_HANDLE h = nullptr;
    ASSERT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &h, nullptr), S_OK);
    SMS_ADDRESS address{};
    // All 256 units are filled, so reading has to stop at the array's length.
    for (char16_t& ch : address.ptsAddress) ch = u'7';  // full, no terminator
    // A lone surrogate, as a damaged code may hold, is stored as U+FFFD.
    const std::u16string strText = u"hi\xD800";
    // The 6 is a length in bytes: h, i and the lone surrogate are three units of two bytes each.
    EXPECT_EQ(SmsSendMessage(h, nullptr, &address, nullptr, reinterpret_cast<const BYTE*>(strText.data()), 6, nullptr,
                             0, SMSDE_OPTIMAL, 0, nullptr),
              S_OK);
    // The three bytes EF BF BD are U+FFFD in UTF-8.
    EXPECT_EQ(Read(m_root.Path() / "Services" / "Outbox" / "1.sms"),
              "To: " + std::string(256, '7') + "\n\nhi\xEF\xBF\xBD");
    EXPECT_EQ(SmsClose(h), S_OK);
    // Null data with size 0 is a valid empty message and the address is still good, so only the
    // closed handle can cause the failure. Failing HRESULT values are negative, hence the
    // comparison with 0.
    EXPECT_LT(SmsSendMessage(h, nullptr, &address, nullptr, nullptr, 0, nullptr, 0, SMSDE_OPTIMAL, 0, nullptr), 0);
    EXPECT_LT(SmsClose(h), 0);
    EXPECT_LT(SmsOpen(u"Other Protocol", SMS_MODE_SEND, &h, nullptr), 0);
}

TEST_F(ServicesTest, ComposerWritesADraft) {
    MAILCOMPOSEFIELDS fields{};
    fields.cbSize = sizeof fields;
    fields.dwFlags = MCF_ACCOUNT_IS_NAME;
    fields.pszBody = u"First name: Иван\r\nEmail: ";
    fields.pszAccount = u"SMS";
    // The fields are already complete here, so the missing MAPIInitialize is the only reason to
    // fail, and no draft takes number 1.
    EXPECT_LT(MailComposeMessage(&fields), 0);  // not initialised
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    EXPECT_EQ(MailComposeMessage(&fields), S_OK);
    MAPIUninitialize();
    // The null recipient and subject give headers with empty values, and the CR LF within the body
    // is kept unchanged.
    EXPECT_EQ(Read(m_root.Path() / "Services" / "Drafts" / "1.txt"),
              "Account: SMS\nTo: \nSubject: \n\nFirst name: Иван\r\nEmail: ");
}

}  // namespace
