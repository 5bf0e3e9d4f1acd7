/*
 * Keeps one message queue per thread in a process-wide map, so that other threads can find it by
 * thread id. A thread_local holder keeps the queue made on first use; when its thread ends, it
 * takes the queue out of the map and then retires it, answering waiting senders with 0. PostTask
 * finds a queue here and adds to it under that queue's own lock.
 */
#include "platform/ui/ThreadQueue.h"

#include <map>

namespace ui {

namespace {

std::mutex s_mutexQueues;

std::map<std::thread::id, std::shared_ptr<CThreadQueue>>& Queues() {
    // Allocated and never deleted, so the map still exists for threads that end late in process
    // shutdown.
    static auto* s_pQueues = new std::map<std::thread::id, std::shared_ptr<CThreadQueue>>();
    return *s_pQueues;
}

// Completes every message still waiting for this thread, so that no sender
// stays blocked on a thread that has ended.
void RetireQueue(const std::shared_ptr<CThreadQueue>& pQueue) {
    std::deque<CSentMessage*> dqSent;
    {
        std::lock_guard lock(pQueue->m_mutex);
        pQueue->m_bAlive = false;
        dqSent.swap(pQueue->m_dqSent);
        pQueue->m_dqTasks.clear();
    }
    for (CSentMessage* pSent : dqSent) {
        // The retired queue's lock is already released, so two queue locks are never held together
        // here.
        std::lock_guard lock(pSent->m_pSender->m_mutex);
        pSent->m_nResult = 0;
        pSent->m_bDone = true;
        pSent->m_pSender->Wake();
    }
}

struct CQueueHolder {
    std::shared_ptr<CThreadQueue> m_pQueue;
    ~CQueueHolder() {
        if (!m_pQueue) return;
        {
            std::lock_guard lock(s_mutexQueues);
            Queues().erase(m_pQueue->m_idThread);
        }
        RetireQueue(m_pQueue);
    }
};

thread_local CQueueHolder t_Holder;

}  // namespace

std::shared_ptr<CThreadQueue> CurrentQueue() {
    if (!t_Holder.m_pQueue) {
        auto pQueue = std::make_shared<CThreadQueue>();
        pQueue->m_idThread = std::this_thread::get_id();
        std::lock_guard lock(s_mutexQueues);
        Queues()[pQueue->m_idThread] = pQueue;
        t_Holder.m_pQueue = pQueue;
    }
    return t_Holder.m_pQueue;
}

std::shared_ptr<CThreadQueue> QueueOf(std::thread::id idThread) {
    if (idThread == std::this_thread::get_id()) return CurrentQueue();
    std::lock_guard lock(s_mutexQueues);
    auto it = Queues().find(idThread);
    return it == Queues().end() ? nullptr : it->second;
}

bool PostTask(std::thread::id idThread, std::function<void()> fnTask) {
    auto pQueue = QueueOf(idThread);
    if (!pQueue) return false;
    std::lock_guard lock(pQueue->m_mutex);
    // The thread may have ended since the lookup; without this check the task would join a list
    // nobody runs.
    if (!pQueue->m_bAlive) return false;
    pQueue->m_dqTasks.push_back(std::move(fnTask));
    pQueue->Wake();
    return true;
}

}  // namespace ui
