/*
 * Tests threads and critical sections from two sides at once, the test's own thread and one that
 * it starts. Auto-reset events set the order between the two, so that one is known to be waiting,
 * or to have finished a step, before the other looks at the result. Waits on handles are either
 * polls with a timeout of 0 or bounded by one shared limit in milliseconds, which turns a hang
 * into a failed check. Data on the test's stack is handed over by pointer, and a passing test has
 * seen the thread end before that data goes away.
 */
#include "base/Assert.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelTesting.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr DWORD s_dwWaitLimit = 10000;

struct CThreadArgs {
    HANDLE hGo;
    std::atomic<DWORD> dwSeenId{0};
    DWORD dwExitCode;
};

DWORD WaitForGo(LPVOID pParameter) {
    auto* pArgs = static_cast<CThreadArgs*>(pParameter);
    // Stored before the wait, so the id is there once the test sees a waiter on hGo.
    pArgs->dwSeenId = GetCurrentThreadId();
    if (WaitForSingleObject(pArgs->hGo, s_dwWaitLimit) != WAIT_OBJECT_0) return 0;
    return pArgs->dwExitCode;
}

TEST(ThreadTest, HandleIsSignalledWhenTheThreadEnds) {
    CThreadArgs args{CreateEventW(nullptr, FALSE, FALSE, nullptr), {}, 42};
    DWORD dwId = 0;
    HANDLE hThread = CreateThread(nullptr, 0, WaitForGo, &args, 0, &dwId);
    ASSERT_NE(hThread, nullptr);
    // With a waiter on the event the thread is known to be inside its wait, so the timeout and
    // STILL_ACTIVE checks below do not race with its end.
    ASSERT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(args.hGo) == 1; }));
    EXPECT_EQ(args.dwSeenId.load(), dwId);
    EXPECT_NE(dwId, GetCurrentThreadId());

    DWORD dwExitCode = 0;
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);

    SetEvent(args.hGo);
    EXPECT_EQ(WaitForSingleObject(hThread, s_dwWaitLimit), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwExitCode));
    EXPECT_EQ(dwExitCode, 42u);
    CloseHandle(hThread);
    CloseHandle(args.hGo);
}

TEST(ThreadTest, ClosingTheHandleEarlyLetsTheThreadFinish) {
    // Static, since a lambda that converts to a thread function can capture nothing.
    static std::atomic<bool> s_bFinished{false};
    HANDLE hGo = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE hThread = CreateThread(
        nullptr, 0,
        [](LPVOID pGo) -> DWORD {
            WaitForSingleObject(pGo, s_dwWaitLimit);
            s_bFinished = true;
            return 0;
        },
        hGo, 0, nullptr);
    // The thread is still waiting or has not yet begun here, and has to go on without its handle.
    ASSERT_TRUE(CloseHandle(hThread));
    DWORD dwExitCode = 0;
    EXPECT_FALSE(GetExitCodeThread(hThread, &dwExitCode));
    SetEvent(hGo);
    EXPECT_TRUE(PollUntil([] { return s_bFinished.load(); }));
    CloseHandle(hGo);
}

TEST(ThreadTest, RefusesWhatItCannotDo) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 4 /* suspended */, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The owner may enter again; another thread gets in only after the last Leave.
TEST(CriticalSectionTest, RecursiveAcrossThreads) {
    struct CShared {
        CRITICAL_SECTION cs;
        HANDLE hTry;
        HANDLE hTried;
        // -1 tells a try that never ran from one that was refused, which stores 0.
        std::atomic<int> nTryResult{-1};
        std::atomic<bool> bEntered{false};
    } shared;
    InitializeCriticalSection(&shared.cs);
    shared.hTry = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    shared.hTried = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    EnterCriticalSection(&shared.cs);
    EnterCriticalSection(&shared.cs);
    EXPECT_TRUE(TryEnterCriticalSection(&shared.cs));  // the owner again
    LeaveCriticalSection(&shared.cs);

    HANDLE hThread = CreateThread(
        nullptr, 0,
        [](LPVOID pParameter) -> DWORD {
            auto* p = static_cast<CShared*>(pParameter);
            if (WaitForSingleObject(p->hTry, s_dwWaitLimit) != WAIT_OBJECT_0) return 1;
            p->nTryResult = TryEnterCriticalSection(&p->cs);
            // A try that got in is undone here, so that the Enter below starts with nothing held.
            if (p->nTryResult) LeaveCriticalSection(&p->cs);
            SetEvent(p->hTried);
            EnterCriticalSection(&p->cs);  // blocks until the owner has left twice
            p->bEntered = true;
            LeaveCriticalSection(&p->cs);
            return 0;
        },
        &shared, 0, nullptr);

    // The owner has entered three times and left once, so two Leaves are still due when the other
    // thread tries.
    SetEvent(shared.hTry);
    ASSERT_EQ(WaitForSingleObject(shared.hTried, s_dwWaitLimit), WAIT_OBJECT_0);
    EXPECT_EQ(shared.nTryResult.load(), FALSE);
    LeaveCriticalSection(&shared.cs);
    EXPECT_FALSE(shared.bEntered.load());  // still held once
    LeaveCriticalSection(&shared.cs);
    EXPECT_EQ(WaitForSingleObject(hThread, s_dwWaitLimit), WAIT_OBJECT_0);
    EXPECT_TRUE(shared.bEntered.load());

    CloseHandle(hThread);
    CloseHandle(shared.hTry);
    CloseHandle(shared.hTried);
    DeleteCriticalSection(&shared.cs);
}

TEST(CriticalSectionTest, LeaveWithoutEnterIsReportedAndHarmless) {
    // The first Leave brings the count to 1, the matched pair adds nothing, and the surplus Leave
    // makes it 2.
    static int s_nReports = 0;
    SetAssertSink([](const char*, const char*, int) { ++s_nReports; });
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    LeaveCriticalSection(&cs);  // nobody holds it
    EXPECT_EQ(s_nReports, 1);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);  // one Leave too many
    EXPECT_EQ(s_nReports, 2);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // still usable
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    SetAssertSink(nullptr);
}

} // namespace
