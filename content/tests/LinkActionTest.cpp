// Web addresses from scans and the history, opened as the user would open them,
// against a real product server on a loopback port: which browser gets what, and
// where following the address leads.

#include "base/Utf.h"
#include "content/Classifier.h"
#include "content/ContentActions.h"
#include "content/ContentPlatform.h"
#include "content/TaggedData.h"
#include "history/History.h"
#include "platform/fs/DeviceFs.h"
#include "tools/server/ProductServer.h"
#include "tools/testsupport/RawHttp.h"
#include "tools/testsupport/RecordingBrowser.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool s_bUseIE = true;
bool UseIE() { return s_bUseIE; }

std::string Utf8(const std::u16string& str) { return Utf16ToUtf8Lossy(str); }

std::u16string Wide(const std::string& str) { return std::u16string(str.begin(), str.end()); }

class LinkActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallContentPlatform();
        CreateDeviceFolder(u"Program Files\\Moxel");
        ASSERT_TRUE(m_server.Start());
        m_strServer = m_server.HostPort();
        ::setenv("MOXEL_SERVER", m_strServer.c_str(), 1);
        // The same server under another name: the resolver is not the product
        // server, so its addresses are shown first and go through the redirect.
        ::setenv("MOXEL_RESOLVER", ("localhost:" + std::to_string(m_server.Port())).c_str(), 1);
        m_strPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        ::setenv("PATH", (m_bin.string() + ":" + m_strPath).c_str(), 1);
        ::setenv("MOXEL_BROWSER", m_builtIn.Program().c_str(), 1);
        SetUseIEQuery(UseIE);
        s_bUseIE = true;
    }
    void TearDown() override {
        SetUseIEQuery(nullptr);
        SetContentPlatform(nullptr);
        ::setenv("PATH", m_strPath.c_str(), 1);
        for (const char* pszName : {"MOXEL_SERVER", "MOXEL_RESOLVER", "MOXEL_BROWSER"}) ::unsetenv(pszName);
    }

    // The address the built-in browser was given by the nth start.
    std::string OpenedByBuiltIn(std::size_t nStart) {
        EXPECT_TRUE(m_builtIn.WaitForOpened(nStart));
        const std::vector<std::string> vOpened = m_builtIn.Opened();
        return vOpened.size() >= nStart ? vOpened[nStart - 1] : std::string();
    }

    // One step of following an address on the product server, as a browser does.
    CRawAnswer Follow(const std::string& strAddress) {
        const std::string strOrigin = "http://" + m_strServer;
        EXPECT_EQ(strAddress.rfind(strOrigin, 0), 0u) << strAddress;
        CRawAnswer answer;
        EXPECT_TRUE(RawHttpGet(m_server.Port(), strAddress.substr(strOrigin.size()), &answer));
        return answer;
    }

    CTempDeviceRoot m_root;
    CProductServer m_server;
    std::string m_strServer;
    std::string m_strPath;
    std::filesystem::path m_bin = m_root.Path() / "bin";
    CRecordingBrowser m_desktop{m_bin, "xdg-open"};
    CRecordingBrowser m_builtIn{m_bin, "browser"};
};

TEST_F(LinkActionTest, AScannedAddressComesBackWholeThroughTheRedirect) {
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
        const std::u16string strURL = pItem->GetDisplayText();
        SCOPED_TRACE(Utf8(strURL));
        EXPECT_FALSE(pItem->IsDirectAction());
        pItem->DoAction();
        const std::string strOpened = OpenedByBuiltIn(++nStart);
        EXPECT_EQ(strOpened.rfind("http://" + m_strServer + "/url/", 0), 0u) << strOpened;
        const CRawAnswer answer = Follow(strOpened);
        EXPECT_EQ(answer.nStatus, 302);
        EXPECT_EQ(answer.Header("Location"), Utf8(strURL));
    }
    EXPECT_TRUE(m_desktop.Opened().empty());
}

TEST_F(LinkActionTest, AddressesOnTheProductServerOpenAtOnceFromAScanAndFromTheHistory) {
    const std::u16string strServer = Wide(m_strServer);
    const std::u16string astrScanned[] = {
        u"http://" + strServer + u"/m/help",
        u"HTTP://" + strServer + u"/m/invite",
        u"urlto:" + strServer + u"/m/support",
    };
    const char* apszPage[] = {"/m/help", "/m/invite", "/m/support"};
    CHistory history;
    history.m_bEnabled = true;
    std::size_t nStart = 0;
    for (std::size_t i = 0; i < std::size(astrScanned); ++i) {
        SCOPED_TRACE(Utf8(astrScanned[i]));
        std::unique_ptr<CTaggedData> pItem = ClassifyText(astrScanned[i].c_str());
        ASSERT_NE(pItem, nullptr);
        ASSERT_TRUE(pItem->IsDirectAction());
        ASSERT_TRUE(history.Add(pItem.get()));
        pItem->DoAction();
        // Opened as it is, a schemeless one with "http://": the page itself.
        const std::string strOpened = OpenedByBuiltIn(++nStart);
        EXPECT_EQ(strOpened, (i == 1 ? "HTTP://" : "http://") + m_strServer + apszPage[i]);
        EXPECT_EQ(Follow("http://" + strOpened.substr(7)).nStatus, 200);
    }
    // The history, read back from its file, opens them the same way.
    CHistory reread;
    CTaggedDataList entries;
    reread.CopyEntries(entries);
    ASSERT_EQ(entries.size(), std::size(astrScanned));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(entries[i]->IsDirectAction());
        entries[i]->DoAction();
        EXPECT_EQ(OpenedByBuiltIn(++nStart), m_builtIn.Opened()[i]);
    }
}

TEST_F(LinkActionTest, NoScannedTextOpensALocalFile) {
    const std::u16string strServer = Wide(m_strServer);
    const std::u16string astrScanned[] = {
        u"urlto:file:///etc/passwd",
        u"urlto:/etc/passwd",
        u"urlto:javascript:alert(1)",
    };
    std::size_t nStart = 0;
    for (const std::u16string& strScanned : astrScanned) {
        SCOPED_TRACE(Utf8(strScanned));
        std::unique_ptr<CTaggedData> pItem = ClassifyText(strScanned.c_str());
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
    EXPECT_EQ(m_builtIn.Opened().size(), nStart);
    EXPECT_TRUE(m_desktop.Opened().empty());
}

TEST_F(LinkActionTest, UseIEChoosesTheBuiltInBrowserOverTheDesktops) {
    const std::u16string strInvite = u"http://" + Wide(m_strServer) + u"/m/invite";
    struct Case {
        bool bUseIE;
        bool bForce;
        const CRecordingBrowser* pBrowser;
    } cases[] = {
        {false, false, &m_desktop},
        {true, false, &m_builtIn},
        {false, true, &m_builtIn},  // the download of an update
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bUseIE);
        s_bUseIE = c.bUseIE;
        const std::size_t nBefore = c.pBrowser->Opened().size();
        EXPECT_TRUE(OpenURL(strInvite.c_str(), c.bForce));
        ASSERT_TRUE(c.pBrowser->WaitForOpened(nBefore + 1));
        EXPECT_EQ(c.pBrowser->Opened().back(), "http://" + m_strServer + "/m/invite");
    }
    // Without a desktop handler anywhere on the path, the built-in browser takes over.
    s_bUseIE = false;
    std::filesystem::remove(m_desktop.Program());
    ::setenv("PATH", m_bin.c_str(), 1);
    const std::size_t nBefore = m_builtIn.Opened().size();
    EXPECT_TRUE(OpenURL(strInvite.c_str(), false));
    EXPECT_TRUE(m_builtIn.WaitForOpened(nBefore + 1));
}

TEST_F(LinkActionTest, ADynamicCodeResolvesThroughTheRedirectAndTheTable) {
    m_server.SetDynamicCode("abc", "http://a.example/?from=code");
    std::unique_ptr<CTaggedData> pItem = ClassifyText(u"\u000B\u000C\u000D:abc");
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->GetDisplayText(),
              u"http://localhost:" + Wide(std::to_string(m_server.Port())) + u"/dynamic/get.php?id=abc");
    EXPECT_FALSE(pItem->IsDirectAction());
    pItem->DoAction();
    const CRawAnswer toResolver = Follow(OpenedByBuiltIn(1));
    ASSERT_EQ(toResolver.nStatus, 302);
    EXPECT_EQ(toResolver.Header("Location"), Utf8(pItem->GetDisplayText()));
    CRawAnswer toTarget;
    ASSERT_TRUE(RawHttpGet(m_server.Port(), "/dynamic/get.php?id=abc", &toTarget, "localhost"));
    EXPECT_EQ(toTarget.nStatus, 302);
    EXPECT_EQ(toTarget.Header("Location"), "http://a.example/?from=code");
}

}  // namespace
