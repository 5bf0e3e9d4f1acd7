/*
 * Holds the screen state that threads share: atomics for the size, the dirty flag, the presenter
 * and the newest handled key, and one mutex for the owning thread's identity and the last
 * published frame. A visible change sets the dirty flag and wakes the owner's message queue. The
 * composed frame comes back through PublishFrame, which numbers and stores it, wakes those waiting
 * in WaitForFrame and then shows it.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/ThreadQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ui {

namespace {

constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 4096;

std::atomic<int> s_nWidth{kDefaultScreenWidth};
std::atomic<int> s_nHeight{kDefaultScreenHeight};
// Starts true so that the first frame is due without any change being reported.
std::atomic<bool> s_bDirty{true};
std::atomic<IPresenter*> s_pPresenter{nullptr};
std::atomic<std::uint64_t> s_nInputHandled{0};

std::mutex s_mutexScreen;
std::condition_variable s_cvFrame;
std::thread::id s_idScreenThread;
bool s_bHasScreenThread = false;
CScreenFrame s_Published;

}  // namespace

bool SetScreenSize(int nWidth, int nHeight) {
    if (nWidth < kMinScreenSide || nHeight < kMinScreenSide || nWidth > kMaxScreenSide || nHeight > kMaxScreenSide)
        return false;
    s_nWidth = nWidth;
    s_nHeight = nHeight;
    MarkScreenDirty();
    return true;
}

int ScreenWidth() { return s_nWidth.load(); }
int ScreenHeight() { return s_nHeight.load(); }

void SetPresenter(IPresenter* pPresenter) {
    s_pPresenter = pPresenter;
    MarkScreenDirty();
}

CScreenFrame LatestFrame() {
    std::lock_guard lock(s_mutexScreen);
    return s_Published;
}

bool WaitForFrame(std::uint64_t nSeq, std::uint64_t nSerial, int nTimeoutMs) {
    std::unique_lock lock(s_mutexScreen);
    // The condition is tested before sleeping, so a frame that is already there returns at once.
    // With nSeq 0 and nSerial 7, frame 8 or later ends the wait; on timeout the result is false.
    return s_cvFrame.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] {
        return nSeq ? s_Published.m_nInputSeq >= nSeq : s_Published.m_nSerial > nSerial;
    });
}

void PublishFrame(CScreenFrame frame) {
    {
        std::lock_guard lock(s_mutexScreen);
        frame.m_nSerial = s_Published.m_nSerial + 1;
        s_Published = frame;
    }
    s_cvFrame.notify_all();
    // Called after the lock is released, so a presenter may call LatestFrame or mark the screen
    // dirty without deadlock. It gets the local copy, which already carries its serial number.
    if (IPresenter* pPresenter = s_pPresenter.load()) pPresenter->Present(frame);
}

std::uint64_t KeysHandled() { return s_nInputHandled.load(); }

void NoteKeyHandled(std::uint64_t nSeq) {
    // Handled keys arrive in order, so the newest number covers the older.
    std::uint64_t nOld = s_nInputHandled.load();
    // A failed exchange reloads nOld, so the loop ends once the stored number has reached nSeq and
    // the count never goes backwards.
    while (nOld < nSeq && !s_nInputHandled.compare_exchange_weak(nOld, nSeq)) {
    }
}

bool RunOnScreenThread(std::function<void()> fnTask) {
    std::thread::id id;
    {
        std::lock_guard lock(s_mutexScreen);
        if (!s_bHasScreenThread) return false;
        // Copied out so that the task is not posted with the screen's mutex held.
        id = s_idScreenThread;
    }
    return PostTask(id, std::move(fnTask));
}

std::thread::id ScreenThread() {
    std::lock_guard lock(s_mutexScreen);
    return s_bHasScreenThread ? s_idScreenThread : std::thread::id();
}

bool IsScreenThread() {
    std::lock_guard lock(s_mutexScreen);
    return s_bHasScreenThread && s_idScreenThread == std::this_thread::get_id();
}

void ClaimScreen() {
    std::lock_guard lock(s_mutexScreen);
    if (s_bHasScreenThread) {
        // A screen thread that has ended hands the screen on.
        if (QueueOf(s_idScreenThread)) return;
    }
    s_idScreenThread = std::this_thread::get_id();
    s_bHasScreenThread = true;
}

void MarkScreenDirty() {
    // Set before the wake-up, so the woken thread finds the flag. The owner itself needs no wake,
    // as it is already running.
    s_bDirty = true;
    std::thread::id id = ScreenThread();
    if (id == std::thread::id() || id == std::this_thread::get_id()) return;
    if (auto pQueue = QueueOf(id)) {
        std::lock_guard lock(pQueue->m_mutex);
        pQueue->Wake();
    }
}

bool ScreenDirtyFor(std::thread::id idThread) {
    // Without an owner ScreenThread gives the default id, which no running thread has.
    return s_bDirty.load() && ScreenThread() == idThread;
}

bool IsScreenDirty() { return s_bDirty.load(); }

void ClearScreenDirty() { s_bDirty = false; }

void PumpPresenter() {
    if (IPresenter* pPresenter = s_pPresenter.load(); pPresenter && IsScreenThread()) pPresenter->Pump();
}

// Gives 0, meaning no pumping, on other threads too, as the presenter belongs to the screen's
// thread.
int PresenterPumpIntervalMs() {
    IPresenter* pPresenter = s_pPresenter.load();
    return pPresenter && IsScreenThread() ? pPresenter->PumpIntervalMs() : 0;
}

void BringScreenToFront() {
    if (IPresenter* pPresenter = s_pPresenter.load(); pPresenter && IsScreenThread()) pPresenter->BringToFront();
}

}  // namespace ui
