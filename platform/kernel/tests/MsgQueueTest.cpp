/*
 * Runs a message queue through its read and write handles: order, limits, blocking, refusals and
 * the loss of the reader. The fixture opens both ends on one queue of two messages of up to 16
 * bytes, so two short writes fill it and a third must block or time out. A queue handle can also
 * be waited on: the read end is signalled while a message is queued, the write end while there is
 * room. Tests that block a thread poll the waiter count of its handle before they act, so that the
 * wake-up of a blocked call is what gets tested.
 */
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelTesting.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr DWORD s_dwWaitLimit = 10000;

// A reader as the power-notification thread makes it, and a writer opened on it.
class MsgQueueTest : public testing::Test {
protected:
    void SetUp() override {
        MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 2, 16, TRUE};
        m_hRead = CreateMsgQueue(nullptr, &options);
        ASSERT_NE(m_hRead, nullptr);
        // The same options serve for the writer; the access flag alone changes.
        options.bReadAccess = FALSE;
        m_hWrite = OpenMsgQueue(nullptr, m_hRead, &options);
        ASSERT_NE(m_hWrite, nullptr);
    }
    void TearDown() override {
        // Handles may be null here, after a failed SetUp or when a test has closed the reader
        // itself.
        if (m_hWrite != nullptr) CloseMsgQueue(m_hWrite);
        if (m_hRead != nullptr) CloseMsgQueue(m_hRead);
    }
    // Sends the characters without the terminating zero, so "first" is a message of 5 bytes. The
    // default time-out of 0 makes a write to a full queue fail at once.
    BOOL Write(const char* psz, DWORD dwTimeout = 0, DWORD dwFlags = 0) {
        return WriteMsgQueue(m_hWrite, const_cast<char*>(psz), static_cast<DWORD>(std::strlen(psz)), dwTimeout,
                             dwFlags);
    }

    HANDLE m_hRead = nullptr;
    HANDLE m_hWrite = nullptr;
};

TEST_F(MsgQueueTest, MessagesArriveInOrderAndSignalTheReader) {
    EXPECT_EQ(WaitForSingleObject(m_hRead, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m_hWrite, 0), WAIT_OBJECT_0);  // room
    ASSERT_TRUE(Write("first", 0, MSGQUEUE_MSGALERT));
    ASSERT_TRUE(Write("second"));
    EXPECT_EQ(WaitForSingleObject(m_hWrite, 0), WAIT_TIMEOUT);  // full at two
    EXPECT_FALSE(Write("third"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));

    struct Case {
        const char* pszText;
        DWORD dwFlags;
    } expected[] = {{"first", MSGQUEUE_MSGALERT}, {"second", 0}};
    for (const Case& c : expected) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(WaitForSingleObject(m_hRead, 0), WAIT_OBJECT_0);
        char buffer[16] = {};
        DWORD cbRead = 0;
        // Starts at a value no row expects, so the read has to store the flags, also when they are
        // 0.
        DWORD dwFlags = 99;
        ASSERT_TRUE(ReadMsgQueue(m_hRead, buffer, sizeof buffer, &cbRead, 0, &dwFlags));
        // Built from the reported length, because the message carries no terminator.
        EXPECT_EQ(std::string(buffer, cbRead), c.pszText);
        EXPECT_EQ(dwFlags, c.dwFlags);
    }
    DWORD cbRead = 0;
    char buffer[16];
    EXPECT_FALSE(ReadMsgQueue(m_hRead, buffer, sizeof buffer, &cbRead, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
}

TEST_F(MsgQueueTest, BlockedReaderAndWaitAnyAreReleasedByAWrite) {
    HANDLE hStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> dwWaitResult{WAIT_FAILED};
    std::atomic<DWORD> cbGot{0};
    std::thread reader([&] {
        HANDLE handles[2] = {hStop, m_hRead};
        // This wait reports that a message is there but does not remove it. The ReadMsgQueue below
        // fetches it, and its 4 bytes prove that it was still queued.
        dwWaitResult = WaitForMultipleObjects(2, handles, FALSE, s_dwWaitLimit);
        char buffer[16];
        DWORD cbRead = 0;
        if (ReadMsgQueue(m_hRead, buffer, sizeof buffer, &cbRead, s_dwWaitLimit, nullptr)) cbGot = cbRead;
    });
    EXPECT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(m_hRead) == 1; }));
    EXPECT_TRUE(Write("wake"));
    // The waiter count can reach 0 before the thread has stored its result, so both are polled.
    EXPECT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(m_hRead) == 0 && dwWaitResult != WAIT_FAILED; }));
    EXPECT_EQ(dwWaitResult.load(), WAIT_OBJECT_0 + 1);
    reader.join();
    EXPECT_EQ(cbGot.load(), 4u);
    CloseHandle(hStop);
}

TEST_F(MsgQueueTest, BlockedWriterIsReleasedByARead) {
    ASSERT_TRUE(Write("a"));
    ASSERT_TRUE(Write("b"));
    // -1 is neither TRUE nor FALSE, so a write that never finished cannot be mistaken for either.
    std::atomic<int> nWritten{-1};
    std::thread writer([&] { nWritten = Write("c", s_dwWaitLimit); });
    // Two messages fill the queue, so the third write has to wait on the write end. The single
    // read below makes the room that lets it finish.
    EXPECT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(m_hWrite) == 1; }));
    char buffer[16];
    DWORD cbRead = 0;
    EXPECT_TRUE(ReadMsgQueue(m_hRead, buffer, sizeof buffer, &cbRead, 0, nullptr));
    writer.join();
    EXPECT_EQ(nWritten.load(), TRUE);
}

TEST_F(MsgQueueTest, RefusalsLeaveTheQueueIntact) {
    ASSERT_TRUE(Write("twelve bytes"));
    char small[4];
    DWORD cbRead = 0;
    // 12 bytes do not fit into 4. The read fails as a whole and leaves the message in place, which
    // the wait below confirms.
    EXPECT_FALSE(ReadMsgQueue(m_hRead, small, sizeof small, &cbRead, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WaitForSingleObject(m_hRead, 0), WAIT_OBJECT_0);  // still queued

    // 17 characters against a limit of 16. The queue still has a free place, so size is the reason
    // for the refusal.
    EXPECT_FALSE(Write("seventeen bytes!!"));  // above the largest message
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char buffer[16];
    // Each end refuses the other's operation: reading through the writer here, writing through the
    // reader below.
    EXPECT_FALSE(ReadMsgQueue(m_hWrite, buffer, sizeof buffer, &cbRead, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(WriteMsgQueue(m_hRead, buffer, 1, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // A largest message size of 0 is refused, and so is the next case, whose size field of 12 is
    // not the size of the structure.
    MSGQUEUEOPTIONS bad{sizeof(MSGQUEUEOPTIONS), 0, 1, 0, TRUE};
    EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);
    bad = {12, 0, 1, 16, TRUE};
    EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);
    EXPECT_EQ(CreateMsgQueue(nullptr, nullptr), nullptr);
    HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The event handle is refused and stays open, so CloseHandle still has to release it.
    EXPECT_FALSE(CloseMsgQueue(hEvent));
    CloseHandle(hEvent);
}

TEST_F(MsgQueueTest, WritingWithoutAReaderFails) {
    std::atomic<int> nWritten{-1};
    ASSERT_TRUE(Write("a"));
    ASSERT_TRUE(Write("b"));
    std::thread writer([&] { nWritten = Write("c", s_dwWaitLimit); });
    EXPECT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(m_hWrite) == 1; }));
    CloseMsgQueue(m_hRead);  // the blocked writer wakes to fail
    // Keeps TearDown from closing the reader a second time.
    m_hRead = nullptr;
    writer.join();
    EXPECT_EQ(nWritten.load(), FALSE);
    // With the reader gone, a new write fails at once with its own error, not as a time-out on the
    // full queue.
    EXPECT_FALSE(Write("d"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
}

} // namespace
