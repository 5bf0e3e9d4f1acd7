// The log's upload against a real product server on a loopback port, and
// against peers that misbehave.

#include "net/Log.h"

#include "base/Assert.h"
#include "net/LogRecord.h"
#include "platform/device/DeviceInfo.h"
#include "platform/fs/DeviceFs.h"
#include "tools/server/ProductServer.h"
#include "tools/testsupport/LoopbackServer.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace {

// The targets come in the order in which the server holds its records, which lets the tests check
// the order of sending.
std::vector<std::string> Targets(const CProductServer& server) {
    std::vector<std::string> vTargets;
    for (const CProductServer::CLogRecord& record : server.LogRecords()) vTargets.push_back(record.m_strTarget);
    return vTargets;
}

class LogUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Proxy settings in the tester's environment could lead requests away from the loopback
        // port.
        for (const char* pszName : {"http_proxy", "all_proxy", "ALL_PROXY"}) ::unsetenv(pszName);
        CreateDeviceFolder(u"Program Files\\Moxel");
        // Started before its address goes into MOXEL_SERVER, which in turn must be set before a
        // test constructs its log: the constructor already opens the connection.
        ASSERT_TRUE(m_server.Start());
        ::setenv("MOXEL_SERVER", m_server.HostPort().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("MOXEL_SERVER");
        // Device facts and quirks belong to the whole process and would carry over into the next
        // test.
        ResetDeviceInfo();
        g_DeviceQuirks = 0;
    }
    std::string RunPrefix(const CLog& log) const {
        return "/log/add/" + std::to_string(static_cast<std::int32_t>(log.m_RunId)) + "/";
    }

    CTempDeviceRoot m_root;
    CProductServer m_server;
};

TEST_F(LogUploadTest, FirstRunRecordsReachTheServerInOrderWithTheUserAgent) {
    SetDeviceOemInfo(u"HTC Touch");
    SetDeviceOsVersion(5, 2, 1236);
    SetDeviceScreenSize(240, 320);
    std::string strPrefix;
    {
        // The one-argument constructor opens the connection itself and starts the upload thread,
        // unlike the one that is given a handle.
        CLog log(true);
        ASSERT_NE(log.m_hConnect, nullptr);
        ASSERT_NE(log.m_hUploadThread, nullptr);
        // Kept outside the block because the run id is gone with the log when the paths are
        // compared.
        strPrefix = RunPrefix(log);
        LogSystemInfo(log);
        // What the camera records when it starts on this device.
        log.Record("DisplayOrientation", "DMDO_0");
        log.Record("CaptureFormat", "%s, %dx%d", "MEDIASUBTYPE_RGB565", 320, 240);
        log.Record("CanFocus", "false");
        log.Record("CanZoom", "true");
        // Four records from LogSystemInfo and four made here. The wait comes before the log's
        // destruction, which may drop what is still queued.
        ASSERT_TRUE(PollUntil([&] { return m_server.LogRecords().size() == 8; }));
    }
    const std::vector<std::string> vExpected = {
        strPrefix + "AppVersion/?data=1.4.263",
        strPrefix + "OSVersion/?data=5.2.1236",
        strPrefix + "OEMInfo/?data=HTC%20Touch",
        strPrefix + "DispSize/?data=240x320",
        strPrefix + "DisplayOrientation/?data=DMDO_0",
        strPrefix + "CaptureFormat/?data=MEDIASUBTYPE_RGB565%2C%20320x240",
        strPrefix + "CanFocus/?data=false",
        strPrefix + "CanZoom/?data=true",
    };
    EXPECT_EQ(Targets(m_server), vExpected);
    for (const CProductServer::CLogRecord& record : m_server.LogRecords())
        EXPECT_EQ(record.m_strUserAgent, "Moxel Scanner");
}

TEST_F(LogUploadTest, TenRecordsQueuedBeforeTheThreadWakesGoAfterOneSignal) {
    CLog log(true);
    std::vector<std::string> vExpected;
    // Holding the lock keeps the upload thread from taking a record before all ten are in. They go
    // straight into m_Pending because Record would signal the event each time, and the test needs
    // a single signal to empty the whole queue.
    EnterCriticalSection(&log.m_csPending);
    for (int i = 0; i < 10; ++i) {
        // FormatLogPath may fill all kLogBufferChars, so the buffer can't be sized to the message.
        auto pPath = std::make_unique<char16_t[]>(kLogBufferChars);
        const std::string strMessage = "(" + std::to_string(i) + ") Video Renderer";
        FormatLogPath(pPath.get(), log.m_RunId, "DShowFilter", strMessage.c_str());
        log.m_Pending.push_back(std::move(pPath));
        vExpected.push_back(RunPrefix(log) + "DShowFilter/?data=%28" + std::to_string(i) + "%29%20Video%20Renderer");
    }
    LeaveCriticalSection(&log.m_csPending);
    // Signalled after the lock is released, so the woken thread doesn't have to wait for it.
    SetEvent(log.m_hDataEvent);
    ASSERT_TRUE(PollUntil([&] { return m_server.LogRecords().size() == 10; }));
    EXPECT_EQ(Targets(m_server), vExpected);
}

TEST_F(LogUploadTest, ALaterRunSendsNothingAndOpensNoConnection) {
    {
        CLog log(false);
        EXPECT_EQ(log.m_hInternet, nullptr);
        EXPECT_EQ(log.m_hConnect, nullptr);
        EXPECT_EQ(log.m_hUploadThread, nullptr);
        log.Record("AppVersion", "%s", "1.4.263");
        ASSERT(false);
        // No upload thread runs in a later run, so the queue can be read without its lock. Neither
        // the record nor the failed assertion may have entered it.
        EXPECT_TRUE(log.m_Pending.empty());
    }
    // Checked once the log is destroyed, so a request sent during its shutdown would show up too.
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(LogUploadTest, AnswersAreNeverLookedAtAndNothingIsRepeated) {
    struct Case {
        const char* pszName;
        std::string strAnswer;
    } cases[] = {
        {"error status", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"},
        {"no HTTP at all", "garbage"},
        {"closed at once", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Returning true sends the answer, while false, as in the next test, leaves the client
        // waiting. The peer refers to the case by reference, which outlives it within the loop.
        CLoopbackServer peer([&c](const std::string&, std::string* pstrAnswer) {
            *pstrAnswer = c.strAnswer;
            return true;
        });
        ::setenv("MOXEL_SERVER", peer.HostPort().c_str(), 1);
        {
            CLog log(true);
            for (int i = 0; i < 3; ++i) log.Record("ERROR", "Couldn't create graph %d", i);
            ASSERT_TRUE(PollUntil([&] { return peer.Requests().size() == 3; }));
            EXPECT_TRUE(PollUntil([&] {
                // The upload thread changes the queue at the same time, so even a look at its size
                // needs the lock.
                EnterCriticalSection(&log.m_csPending);
                const bool bEmpty = log.m_Pending.empty();
                LeaveCriticalSection(&log.m_csPending);
                return bEmpty;
            }));
        }
        // One connection for each record: a failed answer leads neither to a second attempt nor to
        // the loss of the records behind it.
        EXPECT_EQ(peer.Connections(), 3);
    }
}

TEST_F(LogUploadTest, AServerThatNeverAnswersCannotHoldTheLogAtExit) {
    CLoopbackServer peer([](const std::string&, std::string*) { return false; });
    ::setenv("MOXEL_SERVER", peer.HostPort().c_str(), 1);
    auto pLog = std::make_unique<CLog>(true);
    for (int i = 0; i < 20; ++i) pLog->Record("DShowFilter", "(%d) %s", i, "Video Renderer");
    // Makes sure the upload is stuck in a request before the log is destroyed; otherwise the test
    // might only see the shutdown of an idle thread.
    ASSERT_TRUE(PollUntil([&] { return peer.Connections() == 1; }));
    // The destructor waits out the exit limit, then frees what is queued and
    // stops the request; the sanitizer build's leak checker sees any record left.
    std::future<void> ended = std::async(std::launch::async, [&pLog] { pLog.reset(); });
    ASSERT_EQ(ended.wait_for(std::chrono::milliseconds(3 * s_nPollLimitMilliseconds)), std::future_status::ready);
    // The client must have closed each connection it opened, the one in progress at exit included.
    EXPECT_TRUE(PollUntil([&] { return peer.AbandonedByClient() == peer.Connections(); }));
    // The request time-out ended a few requests within the limit; the rest were
    // never sent.
    EXPECT_LT(peer.Connections(), 20);
}

}  // namespace
