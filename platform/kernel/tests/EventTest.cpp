/*
 * Checks events through the public wait calls: which waiters a set or a pulse releases, what state
 * the event is left in, and which arguments are refused. Tests with blocked threads first poll
 * GetWaiterCountForTesting until those threads are on the object's waiter list, and signal after
 * that. Without this step a pulse could come before the waits and be lost. Results come back from
 * the threads through atomics, and a time limit on the blocking waits turns a lost wake-up into a
 * failed check instead of a hang.
 */
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelTesting.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr DWORD s_dwWaitLimit = 10000;  // no test wait may block longer than this

// Threads that each wait once for {event, stop} and count how they ended.
class CWaiters {
public:
    CWaiters(HANDLE hEvent, int nCount) : m_hEvent(hEvent) {
        // Created before the threads, which read m_hStop as soon as they run. Manual reset lets
        // one SetEvent release all threads still waiting.
        m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (int i = 0; i < nCount; ++i) m_vThreads.emplace_back([this] { Wait(); });
    }
    // The order matters: the stop event ends the remaining waits, the joins make sure no thread
    // uses the object any more, and then the handle can go. This also cleans up when a failed
    // ASSERT leaves the test early.
    ~CWaiters() {
        SetEvent(m_hStop);
        for (std::thread& thread : m_vThreads) thread.join();
        CloseHandle(m_hStop);
    }
    int Released() const { return m_nReleased.load(); }
    int Stopped() const { return m_nStopped.load(); }

private:
    void Wait() {
        HANDLE handles[2] = {m_hEvent, m_hStop};
        DWORD dwResult = WaitForMultipleObjects(2, handles, FALSE, s_dwWaitLimit);
        // A time-out or a failed wait adds to neither counter, so it shows up as a missing
        // release.
        if (dwResult == WAIT_OBJECT_0) ++m_nReleased;
        if (dwResult == WAIT_OBJECT_0 + 1) ++m_nStopped;
    }

    HANDLE m_hEvent;
    HANDLE m_hStop;
    std::atomic<int> m_nReleased{0};
    std::atomic<int> m_nStopped{0};
    std::vector<std::thread> m_vThreads;
};

// This is a real wait with no delay, not a mere look: on an auto-reset event a true result uses up
// the signal.
bool IsSignalled(HANDLE hEvent) { return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0; }

struct CSignalCase {
    const char* pszName;
    bool bManualReset;
    DWORD dwFunction;  // EVENT_SET or EVENT_PULSE
    int nWaiters;
    int nReleased;        // waiters that the one signal releases
    bool bSignalledAfter;  // the event as the released waiters leave it
};

// With three waiters, a set leaves a manual-reset event signalled, while an auto-reset event is
// spent on the first waiter. With none, a set stays pending and a pulse leaves nothing behind.
const CSignalCase s_SignalCases[] = {
    {"auto-reset set wakes one", false, EVENT_SET, 3, 1, false},
    {"manual-reset set wakes all", true, EVENT_SET, 3, 3, true},
    {"auto-reset pulse wakes one", false, EVENT_PULSE, 3, 1, false},
    {"manual-reset pulse wakes all and clears", true, EVENT_PULSE, 3, 3, false},
    {"auto-reset set with nobody waiting stays pending", false, EVENT_SET, 0, 0, true},
    {"pulse with nobody waiting is lost", false, EVENT_PULSE, 0, 0, false},
    {"manual-reset pulse with nobody waiting is lost", true, EVENT_PULSE, 0, 0, false},
};

TEST(EventTest, OneSignalReleasesTheRightWaiters) {
    for (const CSignalCase& c : s_SignalCases) {
        SCOPED_TRACE(c.pszName);
        HANDLE hEvent = CreateEventW(nullptr, c.bManualReset, FALSE, nullptr);
        ASSERT_NE(hEvent, nullptr);
        {
            // The inner scope joins the waiters before hEvent is closed.
            CWaiters waiters(hEvent, c.nWaiters);
            // All waiters must be listed before the signal, or a pulse would miss the late ones
            // and a manual-reset set would be taken without blocking.
            ASSERT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(hEvent) == c.nWaiters; }));
            ASSERT_TRUE(EventModify(hEvent, c.dwFunction));
            ASSERT_TRUE(PollUntil([&] { return waiters.Released() == c.nReleased; }));
            // The others are still blocked: the signal went exactly where it should.
            ASSERT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(hEvent) == c.nWaiters - c.nReleased; }));
            // Counted again after the waiter list has settled, to catch a release beyond the
            // expected number.
            EXPECT_EQ(waiters.Released(), c.nReleased);
            EXPECT_EQ(IsSignalled(hEvent), c.bSignalledAfter);
            // A pending auto-reset signal is taken by that one wait only.
            if (!c.bManualReset) {
                // Where the check above found a pending signal, it also took it, so a second look
                // must find nothing.
                EXPECT_FALSE(IsSignalled(hEvent));
            }
        }
        EXPECT_TRUE(CloseHandle(hEvent));
    }
}

TEST(EventTest, InitialStateAndReset) {
    struct Case {
        BOOL bManualReset;
        BOOL bInitialState;
        bool bFirstWait;
        bool bSecondWait;
    } cases[] = {
        {FALSE, FALSE, false, false},
        {FALSE, TRUE, true, false},
        {TRUE, TRUE, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.bManualReset << " initial " << c.bInitialState);
        HANDLE hEvent = CreateEventW(nullptr, c.bManualReset, c.bInitialState, nullptr);
        // The two checks depend on their order. An auto-reset event that starts signalled gives
        // true and then false, because the first wait clears it; a manual-reset one gives true
        // twice.
        EXPECT_EQ(IsSignalled(hEvent), c.bFirstWait);
        EXPECT_EQ(IsSignalled(hEvent), c.bSecondWait);
        // Set followed by reset must leave the event unsignalled in both modes, whatever the waits
        // above did.
        SetEvent(hEvent);
        ResetEvent(hEvent);
        EXPECT_FALSE(IsSignalled(hEvent));
        CloseHandle(hEvent);
    }
}

TEST(EventTest, LowestSignalledIndexWins) {
    HANDLE hStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE hRun = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE handles[2] = {hStop, hRun};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
    // The run event is set first on purpose: the result must follow the position in the array, not
    // the order of the signals.
    SetEvent(hRun);
    SetEvent(hStop);
    // Both signalled: the stop event comes first and is taken; then the run event.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_OBJECT_0 + 1);  // manual reset stays
    CloseHandle(hStop);
    CloseHandle(hRun);
}

// A waiter blocked on two events is released by the second with its index,
// also when the first handle is closed under it (the wait keeps its object).
TEST(EventTest, SignalDuringWaitReleasesWithItsIndex) {
    for (bool bCloseFirst : {false, true}) {
        SCOPED_TRACE(bCloseFirst ? "first handle closed during the wait" : "both handles open");
        HANDLE hFirst = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE hSecond = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE handles[2] = {hFirst, hSecond};
        // Starts as a value the test does not expect, so a result that was never stored cannot
        // pass.
        std::atomic<DWORD> dwResult{WAIT_FAILED};
        std::thread waiter([&] { dwResult = WaitForMultipleObjects(2, handles, FALSE, s_dwWaitLimit); });
        // The waiter joins both lists under one hold of the lock, so seeing it on the second event
        // means it is on the first as well.
        EXPECT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(hSecond) == 1; }));
        if (bCloseFirst) {
            EXPECT_TRUE(CloseHandle(hFirst));
            // The handle is dead for new calls even though the blocked wait still keeps the event
            // object alive.
            EXPECT_FALSE(SetEvent(hFirst));
        }
        SetEvent(hSecond);
        waiter.join();
        EXPECT_EQ(dwResult.load(), WAIT_OBJECT_0 + 1);
        if (!bCloseFirst) {
            EXPECT_EQ(GetWaiterCountForTesting(hFirst), 0);  // the waiter left every list
            CloseHandle(hFirst);
        }
        CloseHandle(hSecond);
    }
}

TEST(EventTest, TimeOuts) {
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_TIMEOUT);
    // A zero time-out returns before any waiter is listed; 30 ms goes through listing and expiry.
    // The count of 0 that follows shows that the expired wait took its block off the list.
    EXPECT_EQ(WaitForSingleObject(hEvent, 30), WAIT_TIMEOUT);
    EXPECT_EQ(GetWaiterCountForTesting(hEvent), 0);
    CloseHandle(hEvent);
}

TEST(EventTest, BadHandlesAndArgumentsFail) {
    HANDLE hClosed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(hClosed);
    // Created after hClosed was closed, so the rows using hClosed need the two handle values to
    // differ.
    HANDLE hGood = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE hMadeUp = reinterpret_cast<HANDLE>(std::uintptr_t{0x12345});
    struct Case {
        const char* pszName;
        DWORD nCount;
        HANDLE handles[2];
        BOOL bWaitAll;
        DWORD dwError;
    } cases[] = {
        {"closed handle", 1, {hClosed}, FALSE, ERROR_INVALID_HANDLE},
        {"made-up handle", 1, {hMadeUp}, FALSE, ERROR_INVALID_HANDLE},
        {"null handle", 1, {nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {"one bad among good", 2, {hGood, hClosed}, FALSE, ERROR_INVALID_HANDLE},
        {"wait for all", 1, {hGood}, TRUE, ERROR_INVALID_PARAMETER},
        {"no handles", 0, {hGood}, FALSE, ERROR_INVALID_PARAMETER},
        {"too many handles", MAXIMUM_WAIT_OBJECTS + 1, {hGood}, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Clears the error of the previous row, which could otherwise satisfy the check below.
        SetLastError(0);
        // The count is refused before any handle is read, so the row with too many handles does
        // not run past its two-element array.
        EXPECT_EQ(WaitForMultipleObjects(c.nCount, c.handles, c.bWaitAll, s_dwWaitLimit), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.dwError));
    }
    EXPECT_FALSE(CloseHandle(hClosed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEvent(hMadeUp));
    // 0 is neither EVENT_SET nor EVENT_PULSE. The line below shows that named events are refused
    // too.
    EXPECT_FALSE(EventModify(hGood, 0));
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"named"), nullptr);
    // A handle that is not an event is refused by the event calls.
    HANDLE hThread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    // The thread handle is valid and can be waited on, as the next line shows, yet it is no event.
    EXPECT_FALSE(SetEvent(hThread));
    EXPECT_EQ(WaitForSingleObject(hThread, s_dwWaitLimit), WAIT_OBJECT_0);
    CloseHandle(hThread);
    CloseHandle(hGood);
}

} // namespace
