#include "platform/services/DeviceFiles.h"
#include "platform/services/Mail.h"
#include "platform/services/Shell.h"
#include "platform/services/Sms.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ServicesTest : public ::testing::Test {
protected:
    static std::string Read(const std::filesystem::path& path) { return ReadWholeFile(path); }
    CTempDeviceRoot m_root;
};

TEST_F(ServicesTest, NumberedFilesNeverOverwrite) {
    const std::filesystem::path folder = m_root.Path() / "Box";
    ASSERT_TRUE(WriteNumberedDeviceFile(u"\\Box", ".txt", "first"));
    ASSERT_TRUE(WriteNumberedDeviceFile(u"\\Box", ".txt", "second"));
    std::filesystem::remove(folder / "1.txt");
    ASSERT_TRUE(WriteNumberedDeviceFile(u"\\Box", ".txt", "third"));
    EXPECT_EQ(Read(folder / "1.txt"), "third");
    EXPECT_EQ(Read(folder / "2.txt"), "second");
}

TEST_F(ServicesTest, ShellStartsOnlyTheBrowserWithOneAddress) {
    ::setenv("MOXEL_BROWSER", "true", 1);
    struct Case {
        const char16_t* pszFile;
        const char16_t* pszParameters;
        bool bStarted;
    };
    const Case aCases[] = {
        {u"http://a.example/", nullptr, true},
        {kBuiltInBrowser, u"http://a.example/ x; rm -rf /", true},
        {u"\\WINDOWS\\IEXPLORE.EXE", u"http://a.example/", true},
        {u"\\Windows\\other.exe", u"http://a.example/", false},
        {u"http://a.example/", u"--new-window", false},
        {u"-x", nullptr, false},
        {kBuiltInBrowser, u"--help", false},
        {kBuiltInBrowser, nullptr, false},
    };
    for (const Case& c : aCases) {
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpFile = c.pszFile;
        info.lpParameters = c.pszParameters;
        EXPECT_EQ(ShellExecuteEx(&info) != FALSE, c.bStarted);
        EXPECT_EQ(info.hProcess != nullptr, c.bStarted);
    }
    ::unsetenv("MOXEL_BROWSER");
}

TEST_F(ServicesTest, SmsRefusesClosedHandlesAndReadsAFullAddressSafely) {
    SMS_HANDLE h = nullptr;
    ASSERT_EQ(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &h, nullptr), S_OK);
    SMS_ADDRESS address{};
    for (char16_t& ch : address.ptsAddress) ch = u'7';  // full, no terminator
    // A lone surrogate, as a damaged code may hold, is stored as U+FFFD.
    const std::u16string strText = u"hi\xD800";
    EXPECT_EQ(SmsSendMessage(h, nullptr, &address, nullptr, reinterpret_cast<const BYTE*>(strText.data()), 6, nullptr,
                             0, SMSDE_OPTIMAL, 0, nullptr),
              S_OK);
    EXPECT_EQ(Read(m_root.Path() / "Services" / "Outbox" / "1.sms"),
              "To: " + std::string(256, '7') + "\n\nhi\xEF\xBF\xBD");
    EXPECT_EQ(SmsClose(h), S_OK);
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
    EXPECT_LT(MailComposeMessage(&fields), 0);  // not initialised
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    EXPECT_EQ(MailComposeMessage(&fields), S_OK);
    MAPIUninitialize();
    EXPECT_EQ(Read(m_root.Path() / "Services" / "Drafts" / "1.txt"),
              "Account: SMS\nTo: \nSubject: \n\nFirst name: Иван\r\nEmail: ");
}

}  // namespace
