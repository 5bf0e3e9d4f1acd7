// The update check against a real product server on a loopback port: the
// thread sends its results to a window of this thread, as to the main window.

#include "net/UpdateChecker.h"

#include "net/UpdateFile.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "tools/server/ProductServer.h"
#include "tools/testsupport/LoopbackServer.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// One WM_UPDATE_RESULT as ResultProc received it: wParam is 1 for a newer version and 0 otherwise,
// and the address is copied because the sender's buffer doesn't outlast the call.
struct CResult {
    WPARAM nNewer;
    std::u16string strAddress;
};
// Needs no lock: a window's procedure runs on the thread that created the window, here the test's
// own, which is also the one that reads the results.
std::vector<CResult> s_vResults;

LRESULT ResultProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_UPDATE_RESULT) {
        // The address is the sender's, valid only during the call.
        s_vResults.push_back({wParam, reinterpret_cast<const char16_t*>(lParam)});
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Widens byte by byte, which is right only for ASCII such as a host and port.
std::u16string Wide(const std::string& str) { return std::u16string(str.begin(), str.end()); }

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* pszName : {"http_proxy", "all_proxy", "ALL_PROXY"}) ::unsetenv(pszName);
        // The class stays registered for the whole process and a second registration under the
        // same name would fail, so this runs once for all tests of the fixture.
        static const bool s_bRegistered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = ResultProc;
            wc.lpszClassName = u"UpdateResults";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(s_bRegistered);
        m_hWnd = CreateWindowExW(0, u"UpdateResults", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        // Results are global, and those of an earlier test would upset the counts.
        s_vResults.clear();
        ASSERT_TRUE(m_server.Start());
        ::setenv("MOXEL_SERVER", m_server.HostPort().c_str(), 1);
    }
    void TearDown() override {
        DestroyWindow(m_hWnd);
        ::unsetenv("MOXEL_SERVER");
    }

    // Handles messages on this thread until nCount results have arrived.
    static bool PumpUntilResults(std::size_t nCount) {
        // A message sent from another thread is delivered only while the receiving thread looks at
        // its queue, so merely sleeping here would leave the checker blocked in its send.
        return PollUntil([nCount] {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            return s_vResults.size() >= nCount;
        });
    }

    // Triggers one check and waits for one more result than before. If none comes, 99 is returned,
    // which is neither of the values the checker sends, so the caller's comparison fails as well.
    CResult CheckOnce(CUpdateChecker& checker) {
        const std::size_t nBefore = s_vResults.size();
        SetEvent(checker.m_hCheckEvent);
        EXPECT_TRUE(PumpUntilResults(nBefore + 1));
        return s_vResults.size() > nBefore ? s_vResults.back() : CResult{99, u""};
    }

    HWND m_hWnd = nullptr;
    CProductServer m_server;
};

TEST_F(UpdateCheckerTest, TheServersTextDecidesWhetherAnUpdateIsOffered) {
    // Takes the address of the handle, not the handle itself. One checker serves all the cases,
    // each started by its event.
    CUpdateChecker checker(&m_hWnd);
    const std::u16string strDownload = u"http://" + Wide(m_server.HostPort()) + u"/download/";
    // Versions compare as (major * 10 + minor) * 10000 + build: 1.4.264 gives 140264, above the
    // program's own 140263, while 0.9.99999 gives 189999 and counts as newer too.
    struct Case {
        const char* pszText;  // empty: the file is missing
        const char16_t* pszPackage;  // null: no update
    } cases[] = {
        {"1.4.264 x.cab", u"x.cab"},
        {"1.4.263 x.cab", nullptr},
        {"1.10.0 a.cab", u"a.cab"},
        {"0.9.99999 a.cab", u"a.cab"},
        {"version 1.4.264 x.cab", nullptr},
        {"1.4.264 a/b.cab", nullptr},
        {"1.4.264 a b.cab", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        m_server.SetUpdateText(c.pszText);
        const CResult result = CheckOnce(checker);
        EXPECT_EQ(result.nNewer, c.pszPackage != nullptr ? 1u : 0u);
        EXPECT_EQ(result.strAddress, c.pszPackage != nullptr ? strDownload + c.pszPackage : u"");
    }
    // Every check asked for the file afresh, with the program's user agent.
    EXPECT_EQ(m_server.Requests(), std::vector<std::string>(std::size(cases), "/download/winmobile.txt"));
}

TEST_F(UpdateCheckerTest, AServerThatIsDownOrSilentIsNoUpdate) {
    CUpdateChecker checker(&m_hWnd);
    m_server.SetUpdateText("1.4.264 x.cab");
    m_server.Stop();
    EXPECT_EQ(CheckOnce(checker).nNewer, 0u);

    CLoopbackServer silent([](const std::string&, std::string*) { return false; });
    ::setenv("MOXEL_SERVER", silent.HostPort().c_str(), 1);
    // The same checker now reaches the silent peer, so the server's address is read again for each
    // check. The result can only come after the request has been given up.
    const CResult result = CheckOnce(checker);
    EXPECT_EQ(result.nNewer, 0u);
    EXPECT_EQ(result.strAddress, u"");
    EXPECT_EQ(silent.Connections(), 1);
}

TEST_F(UpdateCheckerTest, ACheckHeldUpByTheNetworkCannotHoldTheProgramAtExit) {
    CLoopbackServer silent([](const std::string&, std::string*) { return false; });
    ::setenv("MOXEL_SERVER", silent.HostPort().c_str(), 1);
    auto pChecker = std::make_unique<CUpdateChecker>(&m_hWnd);
    SetEvent(pChecker->m_hCheckEvent);
    // The check must be waiting for its answer before the checker is destroyed, or the test would
    // prove nothing about a held-up request.
    ASSERT_TRUE(PollUntil([&] { return silent.Connections() == 1; }));
    // The result of the check, if it comes, goes to a window that is not
    // pumped any more: the destructor must not wait for that either.
    std::future<void> ended = std::async(std::launch::async, [&pChecker] { pChecker.reset(); });
    // The wait keeps dispatching messages, so a result sent during the shutdown can still be
    // delivered. The zero time-out merely asks whether the destructor has returned.
    EXPECT_TRUE(PollUntil([&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return ended.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }, 3 * s_nPollLimitMilliseconds));
    EXPECT_TRUE(PollUntil([&] { return silent.AbandonedByClient() == 1; }));
}

TEST_F(UpdateCheckerTest, WithoutAWindowTheResultGoesNowhere) {
    const HWND hNone = nullptr;
    m_server.SetUpdateText("1.4.264 x.cab");
    {
        CUpdateChecker checker(&hNone);
        SetEvent(checker.m_hCheckEvent);
        // The request shows that the check really ran; the end of the block then destroys the
        // checker before the results are examined.
        ASSERT_TRUE(PollUntil([&] { return m_server.Requests().size() == 1; }));
    }
    EXPECT_TRUE(s_vResults.empty());
}

}  // namespace
