/*
 * Exercises power notifications from the receiving program's side: a test makes a message queue,
 * registers its reading end, raises transitions and drains the queue. Requests and the unattended
 * count are shared by the whole process, so tests that register also stop their requests before
 * closing the queues. Sending and reading happen on one thread, so what was written is already
 * there when it is read.
 */
#include "platform/device/Power.h"

#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A reader's queue as the power thread makes it: four messages of 536 bytes.
HANDLE MakeReader() {
    // TRUE makes this the reading end. The limit of four messages is what the full-queue test
    // counts on.
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 4, kPowerBroadcastMaxBytes, TRUE};
    return CreateMsgQueue(nullptr, &options);
}

struct CReceived {
    DWORD m_dwMessage;
    DWORD m_dwFlags;
    std::u16string m_strState;
};

std::vector<CReceived> ReadAll(HANDLE hQueue) {
    std::vector<CReceived> v;
    // Aligned because the bytes are read in place as a POWER_BROADCAST.
    alignas(POWER_BROADCAST) BYTE buffer[kPowerBroadcastMaxBytes];
    DWORD cbRead = 0;
    DWORD dwFlags = 0;
    // A timeout of 0 ends the loop at an empty queue instead of waiting.
    while (ReadMsgQueue(hQueue, buffer, sizeof buffer, &cbRead, 0, &dwFlags)) {
        const auto* p = reinterpret_cast<const POWER_BROADCAST*>(buffer);
        // For "on", Length is 6 with the terminator, and the 12 fixed bytes make a message of 18.
        EXPECT_EQ(offsetof(POWER_BROADCAST, SystemPowerState) + p->Length, cbRead);
        v.push_back(CReceived{p->Message, p->Flags, std::u16string(p->SystemPowerState)});
    }
    return v;
}

TEST(PowerTest, TransitionsReachEveryTransitionRequestInOrderUntilItStops) {
    HANDLE hQueue = MakeReader();
    HANDLE hOther = MakeReader();
    ASSERT_NE(hQueue, nullptr);
    HANDLE hRequest = RequestPowerNotifications(hQueue, PBT_TRANSITION);
    // Registered for another kind of notification, so the counts of 1 below show that it is
    // skipped.
    HANDLE hStatusOnly = RequestPowerNotifications(hOther, PBT_POWERSTATUSCHANGE);
    ASSERT_NE(hRequest, nullptr);
    ASSERT_NE(hStatusOnly, nullptr);

    EXPECT_EQ(SimulatePowerTransition(false), 1);
    EXPECT_EQ(SimulatePowerTransition(true), 1);
    std::vector<CReceived> v = ReadAll(hQueue);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].m_dwMessage, PBT_TRANSITION);
    EXPECT_EQ(v[0].m_dwFlags & POWER_STATE_ON, 0u);
    EXPECT_EQ(v[0].m_strState, u"suspend");
    EXPECT_EQ(v[1].m_dwFlags, POWER_STATE_ON);
    EXPECT_EQ(v[1].m_strState, u"on");
    EXPECT_TRUE(ReadAll(hOther).empty());

    // A name longer than a notification holds is cut, never written past it.
    EXPECT_EQ(BroadcastPowerTransition(std::u16string(1000, u'x'), POWER_STATE_IDLE), 1);
    v = ReadAll(hQueue);
    ASSERT_EQ(v.size(), 1u);
    // The cut leaves (536 - 12) / 2 - 1 = 261 units, below the 268 checked here.
    EXPECT_LT(v[0].m_strState.size(), kPowerBroadcastMaxBytes / 2);

    EXPECT_EQ(StopPowerNotifications(hRequest), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(StopPowerNotifications(hRequest), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SimulatePowerTransition(true), 0);
    EXPECT_TRUE(ReadAll(hQueue).empty());
    StopPowerNotifications(hStatusOnly);
    CloseMsgQueue(hQueue);
    CloseMsgQueue(hOther);
}

TEST(PowerTest, AFullQueueLosesTransitionsWithoutBlockingTheSender) {
    HANDLE hQueue = MakeReader();
    HANDLE hRequest = RequestPowerNotifications(hQueue, POWER_NOTIFY_ALL);
    // Six transitions meet four places, so the last two are lost.
    for (int i = 0; i < 6; ++i) SimulatePowerTransition(i % 2 == 0);
    EXPECT_EQ(ReadAll(hQueue).size(), 4u);
    // Once read, the queue takes transitions again.
    EXPECT_EQ(SimulatePowerTransition(true), 1);
    EXPECT_EQ(ReadAll(hQueue).size(), 1u);
    StopPowerNotifications(hRequest);
    CloseMsgQueue(hQueue);
}

TEST(PowerTest, RequestsNeedAQueueAndPolicyCountsStandingRequests) {
    EXPECT_EQ(RequestPowerNotifications(nullptr, PBT_TRANSITION), nullptr);

    int nBefore = GetUnattendedModeRequests();
    PowerPolicyNotify(PPN_UNATTENDEDMODE, 1);
    EXPECT_EQ(GetUnattendedModeRequests(), nBefore + 1);
    PowerPolicyNotify(PPN_UNATTENDEDMODE, 0);
    // One withdrawal more than was asked for: from 0 the count goes to 1, back to 0, and stays
    // there.
    PowerPolicyNotify(PPN_UNATTENDEDMODE, 0);
    EXPECT_EQ(GetUnattendedModeRequests(), 0);
}

}  // namespace
