#pragma once
// The pace of a camera that makes its own frames: one frame every period,
// due times counted from the start, never a burst to catch up after a delay.

#include <algorithm>
#include <chrono>
#include <thread>

class CFrameClock {
public:
    explicit CFrameClock(int nFramesPerSecond)
        : m_period(std::chrono::microseconds(1000000 / std::max(1, nFramesPerSecond))) {}

    void Restart() { m_tNext = std::chrono::steady_clock::now(); }

    // Waits until the next frame is due, at most nTimeoutMs; true when it is.
    bool WaitForNextFrame(int nTimeoutMs) {
        auto tNow = std::chrono::steady_clock::now();
        auto tLimit = tNow + std::chrono::milliseconds(std::max(0, nTimeoutMs));
        if (m_tNext > tLimit) {
            std::this_thread::sleep_until(tLimit);
            return false;
        }
        if (m_tNext > tNow) std::this_thread::sleep_until(m_tNext);
        // A late frame moves the schedule instead of being made up for.
        m_tNext = std::max(m_tNext + m_period, std::chrono::steady_clock::now());
        return true;
    }

private:
    std::chrono::steady_clock::duration m_period;
    std::chrono::steady_clock::time_point m_tNext = std::chrono::steady_clock::now();
};
