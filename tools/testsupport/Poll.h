#pragma once
// Bounded waiting for tests: a condition that another thread makes true is
// polled until it holds or a generous limit passes, so a test that would hang
// fails instead. The limit is never a measurement: passing tests return as
// soon as the condition holds.

#include <chrono>
#include <thread>

constexpr int s_nPollLimitMilliseconds = 10000;

template <class Condition>
bool PollUntil(Condition bCondition, int nLimitMilliseconds = s_nPollLimitMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMilliseconds);
    while (!bCondition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
