#include "platform/ui/MessageQueue.h"

#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ThreadQueue.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

using namespace ui;
using Clock = std::chrono::steady_clock;

namespace {

// The time stamp of messages: milliseconds of the steady clock.
DWORD NowMs() {
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

std::thread::id OwnerOf(HWND hWnd, bool& bFound) {
    CLockedWindow p{hWnd};
    bFound = static_cast<bool>(p);
    return p ? p->m_idThread : std::thread::id();
}

void HandleSent(CSentMessage* pSent) {
    LRESULT nResult = CallProcedure(pSent->m_hWnd, pSent->m_uMsg, pSent->m_wParam, pSent->m_lParam);
    std::lock_guard lock(pSent->m_pSender->m_mutex);
    pSent->m_nResult = nResult;
    pSent->m_bDone = true;
    pSent->m_pSender->Wake();
}

// Runs what other threads handed to this one: sent messages and tasks. Returns
// whether anything ran.
bool RunIncoming(CThreadQueue& queue) {
    std::deque<CSentMessage*> dqSent;
    std::deque<std::function<void()>> dqTasks;
    {
        std::lock_guard lock(queue.m_mutex);
        dqSent.swap(queue.m_dqSent);
        dqTasks.swap(queue.m_dqTasks);
    }
    for (CSentMessage* pSent : dqSent) HandleSent(pSent);
    for (auto& fnTask : dqTasks) fnTask();
    return !dqSent.empty() || !dqTasks.empty();
}

// Takes the earliest due timer, if any, and schedules its next firing.
bool TakeDueTimer(CThreadQueue& queue, MSG& msg) {
    std::lock_guard lock(queue.m_mutex);
    auto tNow = Clock::now();
    CTimer* pDue = nullptr;
    for (CTimer& t : queue.m_vTimers)
        if (t.m_tDue <= tNow && (!pDue || t.m_tDue < pDue->m_tDue)) pDue = &t;
    if (!pDue) return false;
    // The next firing counts from now: a late timer fires once, not in a burst.
    pDue->m_tDue = tNow + std::chrono::milliseconds(pDue->m_uElapse);
    msg = MSG{pDue->m_hWnd, WM_TIMER, pDue->m_nId, reinterpret_cast<LPARAM>(pDue->m_pfnProc), NowMs(), {}};
    return true;
}

// How long this thread may sleep before a timer is due or the presenter needs
// a turn.
Clock::time_point WakeTime(CThreadQueue& queue) {
    auto tWake = Clock::now() + std::chrono::hours(1);
    for (const CTimer& t : queue.m_vTimers) tWake = std::min(tWake, t.m_tDue);
    int nPump = PresenterPumpIntervalMs();
    if (nPump > 0) tWake = std::min(tWake, Clock::now() + std::chrono::milliseconds(nPump));
    return tWake;
}

// The one place where a thread waits for messages. bWait false returns at once
// when nothing is pending.
bool NextMessage(MSG& msg, bool bRemove, bool bWait) {
    std::shared_ptr<CThreadQueue> pQueue = CurrentQueue();
    CThreadQueue& queue = *pQueue;
    for (;;) {
        if (RunIncoming(queue)) continue;
        {
            std::lock_guard lock(queue.m_mutex);
            if (!queue.m_dqPosted.empty()) {
                msg = queue.m_dqPosted.front();
                if (bRemove) queue.m_dqPosted.pop_front();
                queue.m_dwLastTime = msg.time;
                return true;
            }
            if (queue.m_bQuit) {
                msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.m_nQuitCode), 0, NowMs(), {}};
                if (bRemove) queue.m_bQuit = false;
                return true;
            }
        }
        // A due timer goes before painting, so that a window that keeps asking
        // for redraws cannot starve its timers.
        if (TakeDueTimer(queue, msg)) return true;
        if (ComposeScreenIfDirty()) continue;
        PumpPresenter();
        if (!bWait) return false;
        std::unique_lock lock(queue.m_mutex);
        if (!queue.m_dqPosted.empty() || !queue.m_dqSent.empty() || !queue.m_dqTasks.empty() || queue.m_bQuit)
            continue;
        if (ScreenDirtyFor(std::this_thread::get_id())) continue;
        queue.m_cv.wait_until(lock, WakeTime(queue));
    }
}

}  // namespace

BOOL GetMessageW(MSG* pMsg, HWND /*hWnd*/, UINT /*uMsgFilterMin*/, UINT /*uMsgFilterMax*/) {
    MSG msg{};
    NextMessage(msg, true, true);
    if (pMsg) *pMsg = msg;
    return msg.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* pMsg, HWND /*hWnd*/, UINT /*uMsgFilterMin*/, UINT /*uMsgFilterMax*/, UINT uRemove) {
    MSG msg{};
    if (!NextMessage(msg, (uRemove & PM_REMOVE) != 0, false)) return FALSE;
    if (pMsg) *pMsg = msg;
    return TRUE;
}

// The phone's keys (soft keys, arrows, action and back) type no characters, so
// no WM_CHAR is ever made and nothing is translated.
BOOL TranslateMessage(const MSG* /*pMsg*/) { return FALSE; }

LRESULT DispatchMessageW(const MSG* pMsg) {
    if (!pMsg) return 0;
    if (pMsg->message == WM_TIMER && pMsg->lParam) {
        reinterpret_cast<TIMERPROC>(pMsg->lParam)(pMsg->hwnd, WM_TIMER, static_cast<UINT_PTR>(pMsg->wParam),
                                                   pMsg->time);
        return 0;
    }
    if (!pMsg->hwnd) return 0;
    bool bFound = false;
    std::thread::id idOwner = OwnerOf(pMsg->hwnd, bFound);
    // A window destroyed since the message was posted no longer gets it.
    if (!bFound || idOwner != std::this_thread::get_id()) return 0;
    return CallProcedure(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    bool bFound = false;
    std::thread::id idOwner = hWnd ? OwnerOf(hWnd, bFound) : std::this_thread::get_id();
    if (hWnd && !bFound) return FALSE;
    auto pQueue = QueueOf(idOwner);
    if (!pQueue) return FALSE;
    std::lock_guard lock(pQueue->m_mutex);
    if (!pQueue->m_bAlive) return FALSE;
    pQueue->m_dqPosted.push_back(MSG{hWnd, uMsg, wParam, lParam, NowMs(), {}});
    pQueue->Wake();
    return TRUE;
}

LRESULT SendMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    bool bFound = false;
    std::thread::id idOwner = OwnerOf(hWnd, bFound);
    if (!bFound) return 0;
    if (idOwner == std::this_thread::get_id()) return CallProcedure(hWnd, uMsg, wParam, lParam);

    auto pTarget = QueueOf(idOwner);
    if (!pTarget) return 0;
    std::shared_ptr<CThreadQueue> pSelf = CurrentQueue();
    CSentMessage sent{hWnd, uMsg, wParam, lParam, 0, false, pSelf};
    {
        std::lock_guard lock(pTarget->m_mutex);
        if (!pTarget->m_bAlive) return 0;
        pTarget->m_dqSent.push_back(&sent);
        pTarget->Wake();
    }
    // While blocked, this thread still answers messages sent to it, so that two
    // threads sending to each other cannot deadlock.
    for (;;) {
        std::deque<CSentMessage*> dqIncoming;
        {
            std::unique_lock lock(pSelf->m_mutex);
            pSelf->m_cv.wait(lock, [&] { return sent.m_bDone || !pSelf->m_dqSent.empty(); });
            if (sent.m_bDone) return sent.m_nResult;
            dqIncoming.swap(pSelf->m_dqSent);
        }
        for (CSentMessage* pIncoming : dqIncoming) HandleSent(pIncoming);
    }
}

void PostQuitMessage(int nExitCode) {
    std::shared_ptr<CThreadQueue> pQueue = CurrentQueue();
    std::lock_guard lock(pQueue->m_mutex);
    pQueue->m_bQuit = true;
    pQueue->m_nQuitCode = nExitCode;
    pQueue->Wake();
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT uElapse, TIMERPROC pfnTimer) {
    bool bFound = false;
    std::thread::id idOwner = OwnerOf(hWnd, bFound);
    if (!bFound) return 0;
    auto pQueue = QueueOf(idOwner);
    if (!pQueue) return 0;
    std::lock_guard lock(pQueue->m_mutex);
    auto tDue = Clock::now() + std::chrono::milliseconds(uElapse);
    for (CTimer& t : pQueue->m_vTimers) {
        if (HandleKey(t.m_hWnd) == HandleKey(hWnd) && t.m_nId == nIdEvent) {
            t.m_uElapse = uElapse;
            t.m_pfnProc = pfnTimer;
            t.m_tDue = tDue;
            pQueue->Wake();
            return nIdEvent;
        }
    }
    pQueue->m_vTimers.push_back(CTimer{hWnd, nIdEvent, uElapse, pfnTimer, tDue});
    pQueue->Wake();
    return nIdEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR nIdEvent) {
    bool bFound = false;
    std::thread::id idOwner = OwnerOf(hWnd, bFound);
    if (!bFound) return FALSE;
    auto pQueue = QueueOf(idOwner);
    if (!pQueue) return FALSE;
    std::lock_guard lock(pQueue->m_mutex);
    auto& v = pQueue->m_vTimers;
    auto it = std::remove_if(v.begin(), v.end(), [&](const CTimer& t) {
        return HandleKey(t.m_hWnd) == HandleKey(hWnd) && t.m_nId == nIdEvent;
    });
    bool bRemoved = it != v.end();
    v.erase(it, v.end());
    return bRemoved ? TRUE : FALSE;
}

DWORD GetMessageTime() {
    std::shared_ptr<CThreadQueue> pQueue = CurrentQueue();
    std::lock_guard lock(pQueue->m_mutex);
    return pQueue->m_dwLastTime;
}
