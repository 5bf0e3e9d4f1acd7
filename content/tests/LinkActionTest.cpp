// Web addresses from scans, opened as the user would open them, against a real
// product server on a loopback port: which browser gets what, and where
// following the address leads.

#include "base/Utf.h"
#include "content/Classifier.h"
#include "content/ContentActions.h"
#include "content/ContentPlatform.h"
#include "content/TaggedData.h"
#include "settings/Settings.h"
#include "tools/testsupport/TempDeviceRoot.h"
#include "tools/testsupport/WebTestBed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte becomes one UTF-16 unit, which is right only for ASCII such as the host and port; a
// UTF-8 letter outside ASCII would come out as several wrong units.
std::u16string Wide(const std::string& str) { return std::u16string(str.begin(), str.end()); }

class LinkActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(m_bed.Started());
        InstallContentPlatform();
        // There is no settings key here: the setting lives in memory only.
        SetUseIE(true);
    }
    void TearDown() override {
        // The setting lives as long as the process, and one test ends with it off; put back here,
        // it cannot leak into the next test.
        SetUseIE(true);
        SetContentPlatform(nullptr);
    }

    // Starts are numbered from one: the first address handed to the built-in browser is number 1,
    // so callers count with ++nStart from 0.
    std::string OpenedByBuiltIn(std::size_t nStart) const { return CWebTestBed::Opened(m_bed.m_builtIn, nStart); }
    CRawAnswer Follow(const std::string& strAddress) const {
        CRawAnswer answer;
        // ASSERT_TRUE would not compile in a function that returns a value. After a failed request
        // the caller still gets an answer, and its own checks on the status report the rest.
        EXPECT_TRUE(m_bed.Follow(strAddress, &answer)) << strAddress;
        return answer;
    }

    // Must stay declared before m_bed, which is built from its path. Members are destroyed in
    // reverse order, so the folder also outlives the test bed.
    CTempDeviceRoot m_root;
    CWebTestBed m_bed{m_root.Path()};
};

TEST_F(LinkActionTest, AScannedAddressComesBackWholeThroughTheRedirect) {
    // These addresses hold characters that a redirect path would lose or change if they were not
    // escaped: # would cut off the rest, & would split a query, %41 would turn into A, and the
    // Cyrillic letters need UTF-8.
    const char16_t* apszScanned[] = {
        u"http://a.example/p?q=1&b=2#top",
        u"HTTPS://A.example/x?z=%41&w",
        u"http://a.example/\u043f\u0443\u0442\u044c?x=\u0434&y",
        u"urlto:https://b.example/?a=1#f",
    };
    std::size_t nStart = 0;
    for (const char16_t* pszScanned : apszScanned) {
        std::unique_ptr<CTaggedData> pItem = ClassifyText(pszScanned);
        ASSERT_NE(pItem, nullptr);
        const std::string strURL = Utf16ToUtf8Lossy(pItem->GetDisplayText());
        SCOPED_TRACE(strURL);
        // A link that is not direct has to pass through the server's /url/ redirect, which the
        // next checks follow.
        EXPECT_FALSE(pItem->IsDirectAction());
        pItem->DoAction();
        const std::string strOpened = OpenedByBuiltIn(++nStart);
        // rfind with position 0 can match only at the start, so this is a prefix test that does
        // not search the whole string.
        EXPECT_EQ(strOpened.rfind("http://" + m_bed.Host() + "/url/", 0), 0u) << strOpened;
        const CRawAnswer answer = Follow(strOpened);
        EXPECT_EQ(answer.nStatus, 302);
        // The expected target is the item's display text and not the scanned text, because the
        // last case is scanned with a urlto: prefix that is no part of the address.
        EXPECT_EQ(answer.Header("Location"), strURL);
    }
    EXPECT_TRUE(m_bed.m_desktop.Opened().empty());
}

TEST_F(LinkActionTest, AddressesOnTheProductServerOpenAtOnce) {
    const std::u16string strServer = Wide(m_bed.Host());
    struct Case {
        std::u16string strScanned;
        std::string strOpened;
    } cases[] = {
        {u"http://" + strServer + u"/m/help", "http://" + m_bed.Host() + "/m/help"},
        {u"HTTP://" + strServer + u"/m/invite", "HTTP://" + m_bed.Host() + "/m/invite"},
        // Without a scheme it would be a file to the browser: it gets "http://".
        {u"urlto:" + strServer + u"/m/support", "http://" + m_bed.Host() + "/m/support"},
    };
    std::size_t nStart = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strOpened);
        std::unique_ptr<CTaggedData> pItem = ClassifyText(c.strScanned.c_str());
        ASSERT_NE(pItem, nullptr);
        ASSERT_TRUE(pItem->IsDirectAction());
        pItem->DoAction();
        const std::string strOpened = OpenedByBuiltIn(++nStart);
        EXPECT_EQ(strOpened, c.strOpened);
        EXPECT_EQ(Follow("http://" + strOpened.substr(7)).nStatus, 200);
    }
}

TEST_F(LinkActionTest, NoScannedTextOpensALocalFile) {
    const char16_t* apszScanned[] = {u"urlto:file:///etc/passwd", u"urlto:/etc/passwd", u"urlto:javascript:alert(1)"};
    std::size_t nStart = 0;
    for (const char16_t* pszScanned : apszScanned) {
        std::unique_ptr<CTaggedData> pItem = ClassifyText(pszScanned);
        ASSERT_NE(pItem, nullptr);
        pItem->DoAction();
        // The browser gets the product server's redirect, which refuses to send it on.
        const CRawAnswer answer = Follow(OpenedByBuiltIn(++nStart));
        EXPECT_EQ(answer.nStatus, 400);
        EXPECT_EQ(answer.Header("Location"), "");
    }
    // Nothing but a web address reaches a browser, whoever asks.
    for (const char16_t* pszAddress : {u"file:///etc/passwd", u"/etc/passwd", u"moxel.example/m/help", u"--help", u""})
        for (bool bForce : {false, true}) EXPECT_FALSE(OpenURL(pszAddress, bForce));
    // Five addresses, each tried with both values of bForce, make ten refused calls; the count
    // must still be the three starts of the loop above.
    EXPECT_EQ(m_bed.m_builtIn.Opened().size(), nStart);
    EXPECT_TRUE(m_bed.m_desktop.Opened().empty());
}

TEST_F(LinkActionTest, UseIEChoosesTheBuiltInBrowserOverTheDesktops) {
    const std::u16string strInvite = u"http://" + Wide(m_bed.Host()) + u"/m/invite";
    struct Case {
        bool bUseIE;
        bool bForce;
        // The browser that must receive the address; the other one is not looked at.
        const CRecordingBrowser* pBrowser;
    } cases[] = {
        {false, false, &m_bed.m_desktop},
        {true, false, &m_bed.m_builtIn},
        {false, true, &m_bed.m_builtIn},  // the download of an update
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bUseIE);
        SetUseIE(c.bUseIE);
        // The lists grow from case to case, so the new start is found relative to the old count.
        // The third case begins with one start already in the built-in browser and therefore waits
        // for number 2.
        const std::size_t nBefore = c.pBrowser->Opened().size();
        EXPECT_TRUE(OpenURL(strInvite.c_str(), c.bForce));
        EXPECT_EQ(CWebTestBed::Opened(*c.pBrowser, nBefore + 1), "http://" + m_bed.Host() + "/m/invite");
    }
    // Without a desktop handler anywhere on the path, the built-in browser takes over.
    SetUseIE(false);
    // Removing the test's own handler is not enough, since the machine may have one elsewhere;
    // PATH is therefore narrowed to the test bed's folder as well.
    std::filesystem::remove(m_bed.m_desktop.Program());
    // Copied into a string because the pointer from getenv may no longer be valid after setenv.
    const std::string strPath = std::getenv("PATH");
    ::setenv("PATH", m_bed.m_bin.c_str(), 1);
    const std::size_t nBefore = m_bed.m_builtIn.Opened().size();
    // These checks must stay non-fatal: an ASSERT would return before PATH is restored and leave
    // later tests with the narrowed one.
    EXPECT_TRUE(OpenURL(strInvite.c_str(), false));
    EXPECT_TRUE(m_bed.m_builtIn.WaitForOpened(nBefore + 1));
    ::setenv("PATH", strPath.c_str(), 1);
}

// Two redirects are followed by hand: the server's /url/ redirect leads to the resolver's address,
// and the resolver looks up the code and leads to the target registered for it.
TEST_F(LinkActionTest, ADynamicCodeResolvesThroughTheRedirectAndTheTable) {
    m_bed.m_server.SetDynamicCode("abc", "http://a.example/?from=code");
    std::unique_ptr<CTaggedData> pItem = ClassifyText(u"\u000B\u000C\u000D:abc");
    ASSERT_NE(pItem, nullptr);
    const std::string strResolver = "http://localhost:" + std::to_string(m_bed.m_server.Port()) + "/dynamic/get.php?id=abc";
    EXPECT_EQ(Utf16ToUtf8Lossy(pItem->GetDisplayText()), strResolver);
    EXPECT_FALSE(pItem->IsDirectAction());
    pItem->DoAction();
    const CRawAnswer toResolver = Follow(OpenedByBuiltIn(1));
    ASSERT_EQ(toResolver.nStatus, 302);
    EXPECT_EQ(toResolver.Header("Location"), strResolver);
    CRawAnswer toTarget;
    // The second hop is requested straight from the server's port under the name localhost, as the
    // resolver's address has it.
    ASSERT_TRUE(RawHttpGet(m_bed.m_server.Port(), "/dynamic/get.php?id=abc", &toTarget, "localhost"));
    EXPECT_EQ(toTarget.nStatus, 302);
    EXPECT_EQ(toTarget.Header("Location"), "http://a.example/?from=code");
}

}  // namespace
