#pragma once
// Bounded waiting for tests whose thread owns windows: while the condition is
// polled (see Poll.h), the thread's messages are dispatched as its message
// loop would, so that what other threads send or post to its windows is
// handled meanwhile.

#include "platform/ui/MessageQueue.h"
#include "tools/testsupport/Poll.h"

template <class Condition>
bool PumpUntil(Condition bCondition, int nLimitMilliseconds = s_nPollLimitMilliseconds) {
    return PollUntil(
        [&] {
            // A batch at most per turn: windows that keep posting cannot keep
            // the wait going past its limit.
            constexpr int kMessagesPerTurn = 64;
            MSG msg;
            for (int i = 0; i < kMessagesPerTurn && !bCondition() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            return bCondition();
        },
        nLimitMilliseconds);
}
