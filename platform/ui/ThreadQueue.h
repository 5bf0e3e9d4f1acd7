#pragma once
// Internal to platform/ui: the queue of each thread that touches the window
// system, created on first use and retired when the thread ends. Any thread
// may hand a queue posted messages, sent messages and tasks; only its own
// thread takes them out (see MessageQueue.h for the loop that does).
//
// Each queue has its own plain mutex, always taken after (never around) the
// window table's lock.

#include "platform/ui/UiTypes.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ui {

// A message handed from one thread to the owner of a window; the sender waits
// on its own queue until m_bDone.
class CThreadQueue;
struct CSentMessage {
    HWND m_hWnd;
    UINT m_uMsg;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_nResult = 0;
    bool m_bDone = false;
    std::shared_ptr<CThreadQueue> m_pSender;
};

struct CTimer {
    HWND m_hWnd;
    UINT_PTR m_nId;
    UINT m_uElapse;
    TIMERPROC m_pfnProc;
    std::chrono::steady_clock::time_point m_tDue;
};

class CThreadQueue {
public:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<MSG> m_dqPosted;
    std::deque<CSentMessage*> m_dqSent;
    std::deque<std::function<void()>> m_dqTasks;
    std::vector<CTimer> m_vTimers;
    bool m_bQuit = false;
    int m_nQuitCode = 0;
    bool m_bAlive = true;
    std::thread::id m_idThread;
    DWORD m_dwLastTime = 0;

    void Wake() { m_cv.notify_all(); }
};

// The queue of the calling thread (created on first use) and of another thread
// (null once that thread has ended).
std::shared_ptr<CThreadQueue> CurrentQueue();
std::shared_ptr<CThreadQueue> QueueOf(std::thread::id idThread);

// Runs a function on a thread's message loop (the next time it waits for
// messages). False when that thread has no queue.
bool PostTask(std::thread::id idThread, std::function<void()> fnTask);

}  // namespace ui
