#pragma once
// Inside the kernel module: the wait machinery shared by events, threads and
// message queues.
//
// One process-wide lock guards the signalled state of every waitable object
// and every list of waiters. A waiting thread puts one wait block on the list
// of each object it waits for. An object that becomes signalled hands itself
// to its waiters in the order they came, until it is no longer signalled: an
// auto-reset event is taken by the first one, a manual-reset event by all.
// Hand-over under the lock is what lets a pulse release exactly the threads
// that wait at that moment, and what keeps a second waiter from stealing an
// auto-reset signal that was already given to the first.
//
// Never let the last reference of a kernel object go while holding the lock:
// destructors may take it.

#include "platform/kernel/KernelObject.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kernel_detail {

std::mutex& WaitLock();

struct CWaitBlock {
    std::condition_variable m_cvWake;
    int m_nSatisfied = -1;  // index of the object that released the waiter
};

} // namespace kernel_detail

class CWaitable {
public:
    virtual ~CWaitable() = default;
    // Both are called with WaitLock() held.
    virtual bool IsSignalled() const = 0;
    // A wait has taken the signal (an auto-reset event clears here).
    virtual void OnAcquire() {}

    // With WaitLock() held: hands the signal to waiting threads in arrival order.
    void ReleaseWaiters();

    void AddWaiter(kernel_detail::CWaitBlock* pBlock, int nIndex);
    void RemoveWaiter(kernel_detail::CWaitBlock* pBlock);
    int WaiterCount() const { return static_cast<int>(m_vWaiters.size()); }

private:
    struct CEntry {
        kernel_detail::CWaitBlock* m_pBlock;
        int m_nIndex;
    };
    std::vector<CEntry> m_vWaiters;
};

namespace kernel_detail {

// With WaitLock() held through lock: waits until one of the objects is
// signalled and takes it. Returns its index, or -1 on a time-out.
int WaitForAny(std::unique_lock<std::mutex>& lock, CWaitable* const* ppWaitables, int nCount, DWORD dwMilliseconds);

} // namespace kernel_detail
