/*
 * Exercises the log's queue without any network: the two-argument CLog constructor takes a ready
 * connection handle and starts no upload thread, so records stay queued until a test takes them
 * out. Record and failed ASSERTs both feed that queue while a log exists, and DrainPaths empties
 * it in order so that whole request paths can be compared. The tests cover when records are queued
 * at all, the bound on their number, their order under several threads, the local file, and the
 * device facts that LogSystemInfo records.
 */
#include "net/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Assert.h"
#include "net/LogRecord.h"
#include "platform/device/DeviceInfo.h"
#include "platform/fs/DeviceFs.h"
#include "platform/kernel/Kernel.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

std::string Narrow(const char16_t* pszText) {
    std::string strOut;
    for (; *pszText != u'\0'; ++pszText) strOut += static_cast<char>(*pszText);
    return strOut;
}

// TakePending hands over ownership of the oldest path and gives null once the queue is empty,
// which ends the loop. Each buffer is freed as soon as its text has been copied.
std::vector<std::string> DrainPaths(CLog& log) {
    std::vector<std::string> vPaths;
    while (std::unique_ptr<char16_t[]> pPath = log.TakePending()) vPaths.push_back(Narrow(pPath.get()));
    return vPaths;
}

// Converted to signed first, as in the paths: a run id with its top bit set appears there as a
// negative number.
std::string RunPrefix(const CLog& log) {
    return "/log/add/" + std::to_string(static_cast<std::int32_t>(log.m_RunId)) + "/";
}

class LogTest : public testing::Test {
protected:
    LogTest() {
        // The log puts its local file in this folder; without it m_pFile stays null, as
        // LocalFileIsCreatedEmptyAtEveryStart shows.
        CreateDeviceFolder(u"Program Files\\Moxel");
        // No request is made on this handle. The log only has to see that it isn't null, so an
        // event nobody signals will do.
        m_hConnection = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~LogTest() override { CloseHandle(m_hConnection); }

    CTempDeviceRoot m_root;
    HANDLE m_hConnection = nullptr;  // stands for the connection to the product server
};

// Both conditions must hold for anything to be queued. Each case makes one direct record and one
// failed assertion, hence the two paths expected from a connected first run.
TEST_F(LogTest, RecordsQueueOnlyOnAFirstRunWithAConnection) {
    struct Case {
        const char* pszName;
        bool bFirstRun;
        bool bConnected;
        std::size_t nQueued;
    } cases[] = {
        {"later run", false, true, 0},
        {"first run without a connection", true, false, 0},
        {"first run, connected", true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CLog log(c.bFirstRun, c.bConnected ? m_hConnection : nullptr);
        // Null in every case, connected or not, so nothing competes with DrainPaths for the queue.
        EXPECT_EQ(log.m_hUploadThread, nullptr);
        if (!c.bFirstRun) {
            EXPECT_EQ(log.m_hDataEvent, nullptr);
            EXPECT_EQ(log.m_hStopEvent, nullptr);
        }
        log.Record("DispSize", "%dx%d", 176, 220);
        // Fails on purpose: the log alive at this point receives it as a record tagged ASSERT, and
        // execution goes on.
        ASSERT(1 == 2);
        std::vector<std::string> vPaths = DrainPaths(log);
        ASSERT_EQ(vPaths.size(), c.nQueued);
        if (c.nQueued == 0) continue;
        // Oldest first; one signal of the data event per record.
        EXPECT_EQ(vPaths[0], RunPrefix(log) + "DispSize/?data=176x220");
        // Searching backwards from position 0 can only match at the start, so this compares the
        // beginning alone. The source path and line number that follow are left to
        // AssertionArrivesEncodedAndWhole.
        EXPECT_EQ(vPaths[1].rfind(RunPrefix(log) + "ASSERT/?data=1%20%3D%3D%202%2C%20", 0), 0u) << vPaths[1];
        // A zero time-out only polls, so the test can't hang here if the event was never set.
        EXPECT_EQ(WaitForSingleObject(log.m_hDataEvent, 0), WAIT_OBJECT_0);
    }
}

TEST_F(LogTest, RecordPaths) {
    CLog log(true, m_hConnection);
    const std::string strFlags;  // a calibration that found no flag
    log.Record("OrientationFlags", strFlags.c_str());
    log.Record("CaptureFormat", "%s, %dx%d", "MEDIASUBTYPE_RGB565", 320, 240);
    // The message is itself the format here. That works because it contains no percent sign.
    log.Record("SrcPrerotate", "false");
    std::vector<std::string> vPaths = DrainPaths(log);
    ASSERT_EQ(vPaths.size(), 3u);
    EXPECT_EQ(vPaths[0], RunPrefix(log) + "OrientationFlags/?data=");
    EXPECT_EQ(vPaths[1], RunPrefix(log) + "CaptureFormat/?data=MEDIASUBTYPE_RGB565%2C%20320x240");
    EXPECT_EQ(vPaths[2], RunPrefix(log) + "SrcPrerotate/?data=false");
}

TEST_F(LogTest, AssertionArrivesEncodedAndWhole) {
    CLog log(true, m_hConnection);
    // Has to stay directly above the assertion, whose line number it predicts.
    const int nLine = __LINE__ + 1;
    // The fixture's handle is never null, so this condition is false and the assertion is
    // reported.
    ASSERT(m_hConnection == nullptr);
    std::vector<std::string> vPaths = DrainPaths(log);
    ASSERT_EQ(vPaths.size(), 1u);
    // The source path as the build gives it: relative to the tree.
    std::string strExpected = RunPrefix(log) + "ASSERT/?data=m_hConnection%20%3D%3D%20nullptr%2C%20net%2Ftests%2FLogTest.cpp%28" +
                              std::to_string(nLine) + "%29";
    EXPECT_EQ(vPaths[0], strExpected);
}

TEST_F(LogTest, LongMessageIsCutNotOverflowed) {
    CLog log(true, m_hConnection);
    std::string strLong(5000, 'a');
    log.Record("ERROR", "%s", strLong.c_str());
    std::string strSpaces(5000, ' ');
    log.Record("ERROR", "%s", strSpaces.c_str());
    std::vector<std::string> vPaths = DrainPaths(log);
    ASSERT_EQ(vPaths.size(), 2u);
    for (const std::string& strPath : vPaths) {
        EXPECT_LE(strPath.size(), static_cast<std::size_t>(kLogBufferChars - 1));
        // Within three characters of the limit: an escaped space takes three, so up to two may be
        // left over when the next one doesn't fit.
        EXPECT_GT(strPath.size(), static_cast<std::size_t>(kLogBufferChars - 4));
    }
    EXPECT_EQ(vPaths[0].substr(vPaths[0].size() - 3), "aaa");
    // The last escape must be complete; a cut by character count alone could end in "%" or "%2".
    EXPECT_EQ(vPaths[1].substr(vPaths[1].size() - 3), "%20");
}

TEST_F(LogTest, QueuedRecordsAreFreedAtDestruction) {
    // Left in the queue, as at an exit before the upload ran; the leak checker of the
    // sanitizer build sees any that is not freed.
    auto pLog = std::make_unique<CLog>(true, m_hConnection);
    for (int i = 0; i < 50; ++i) pLog->Record("DShowFilter", "(%d) %s", i, "Video Renderer");
    // Read without the critical section, which is fine as long as no upload thread runs.
    EXPECT_EQ(pLog->m_Pending.size(), 50u);
    pLog.reset();
    // The sink went with the log: an assertion now goes nowhere.
    ASSERT(false);
}

TEST_F(LogTest, TheQueueKeepsTheOldestRecordsWhenFull) {
    // A first run whose network hangs: records pile up, but only to the bound.
    CLog log(true, m_hConnection);
    const int nRecords = static_cast<int>(kMaxPendingRecords) + 50;
    // Each message is its own index, so the first and last paths taken show which records were
    // kept: 0 up to kMaxPendingRecords - 1, with the 50 later ones dropped.
    for (int i = 0; i < nRecords; ++i) log.Record("ASSERT", "%d", i);
    std::vector<std::string> vPaths = DrainPaths(log);
    ASSERT_EQ(vPaths.size(), kMaxPendingRecords);
    EXPECT_EQ(vPaths.front(), RunPrefix(log) + "ASSERT/?data=0");
    EXPECT_EQ(vPaths.back(), RunPrefix(log) + "ASSERT/?data=" + std::to_string(kMaxPendingRecords - 1));
    // Room again: the next record is queued.
    log.Record("CanZoom", "true");
    EXPECT_EQ(DrainPaths(log), std::vector<std::string>{RunPrefix(log) + "CanZoom/?data=true"});
}

TEST_F(LogTest, RecordsFromManyThreadsAllArrive) {
    CLog log(true, m_hConnection);
    // The bound is divided by this number with rounding down, so the threads together never make
    // more records than fit.
    constexpr int kThreads = 4;
    // As many as the queue holds, so none is dropped.
    constexpr int kRecords = static_cast<int>(kMaxPendingRecords) / kThreads;
    std::vector<std::thread> vThreads;
    for (int t = 0; t < kThreads; ++t)
        vThreads.emplace_back([&log, t] {
            for (int i = 0; i < kRecords; ++i) log.Record("T", "%d-%d", t, i);
        });
    // Joined before draining, otherwise the queue could look empty while a thread still had
    // records to add.
    for (std::thread& thread : vThreads) thread.join();
    std::vector<std::string> vPaths = DrainPaths(log);
    ASSERT_EQ(vPaths.size(), static_cast<std::size_t>(kThreads * kRecords));
    // Each thread's records keep their order.
    std::vector<int> vNext(kThreads, 0);
    for (const std::string& strPath : vPaths) {
        // For "2-17" the first stoi stops at the dash and gives thread 2, and the text after it
        // gives record 17. The dash is an unreserved character, so it arrives unescaped; 6 is the
        // length of "?data=".
        std::string strData = strPath.substr(strPath.find("?data=") + 6);
        int t = std::stoi(strData);
        int i = std::stoi(strData.substr(strData.find('-') + 1));
        // Records of different threads may interleave freely; only the numbers within one thread
        // have to rise by one.
        ASSERT_EQ(i, vNext[t]++) << strPath;
    }
}

TEST_F(LogTest, LocalFileIsCreatedEmptyAtEveryStart) {
    std::filesystem::path host;
    ASSERT_TRUE(DevicePathToHost(std::u16string_view(u"Program Files\\Moxel\\moxel.txt"), &host));
    {
        std::ofstream old(host);
        old << "left from an earlier run";
    }
    {
        CLog log(true, m_hConnection);
        EXPECT_NE(log.m_pFile, nullptr);
        log.Record("AppVersion", "%s", "1.4.263");
    }
    EXPECT_TRUE(std::filesystem::exists(host));
    // The earlier text is gone, and the record made above went to the queue and not into the file.
    EXPECT_EQ(std::filesystem::file_size(host), 0u);

    // Without the folder there is no file, and the log works all the same.
    std::filesystem::remove_all(host.parent_path());
    CLog log(true, m_hConnection);
    EXPECT_EQ(log.m_pFile, nullptr);
    log.Record("AppVersion", "%s", "1.4.263");
    EXPECT_EQ(DrainPaths(log).size(), 1u);
}

TEST_F(LogTest, SystemInfoRecordsAndQuirks) {
    // The names match whole and without regard to case: "qtek 8310" sets its quirk, but a trailing
    // space or one more digit, as in "sgh-i9000", doesn't. U+0412 becomes the UTF-8 bytes D0 92,
    // and a lone surrogate becomes U+FFFD, sent as EF BF BD.
    struct Case {
        const char16_t* pszOemInfo;
        const char* pszEncoded;
        std::uint32_t nQuirks;
    } cases[] = {
        {u"QTEK 8310", "QTEK%208310", kQuirkQtek8310},
        {u"qtek 8310", "qtek%208310", kQuirkQtek8310},
        {u"qtek 8310 ", "qtek%208310%20", 0},
        {u"SGH-i900", "SGH-i900", kQuirkSghI900},
        {u"sgh-i9000", "sgh-i9000", 0},
        {u"", "", 0},
        {u"\u0412\u0441", "%D0%92%D1%81", 0},
        {u"a\xD800z", "a%EF%BF%BDz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszEncoded);
        ResetDeviceInfo();
        SetDeviceOemInfo(c.pszOemInfo);
        SetDeviceOsVersion(5, 2, 1236);
        SetDeviceScreenSize(176, 220);
        // The quirks are global, so a bit left by the case before could otherwise make this one
        // pass.
        g_DeviceQuirks = 0;
        CLog log(true, m_hConnection);
        LogSystemInfo(log);
        EXPECT_EQ(g_DeviceQuirks, c.nQuirks);
        std::vector<std::string> vPaths = DrainPaths(log);
        const std::string strRun = RunPrefix(log);
        std::vector<std::string> vExpected = {strRun + "AppVersion/?data=1.4.263", strRun + "OSVersion/?data=5.2.1236",
                                              strRun + "OEMInfo/?data=" + c.pszEncoded,
                                              strRun + "DispSize/?data=176x220"};
        EXPECT_EQ(vPaths, vExpected);
    }
    ResetDeviceInfo();
    g_DeviceQuirks = 0;
}

}  // namespace
