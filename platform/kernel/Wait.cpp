// Waiting for kernel objects.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelTesting.h"
#include "platform/kernel/Waitable.h"

#include <algorithm>
#include <chrono>

namespace kernel_detail {

// The mutex is not recursive: a thread holding it must not call a function that locks it again,
// such as WaitForMultipleObjects or GetExitCodeThread.
std::mutex& WaitLock() {
    static std::mutex* s_pLock = new std::mutex;  // outlives every static destructor
    return *s_pLock;
}

int WaitForAny(std::unique_lock<std::mutex>& lock, CWaitable* const* ppWaitables, int nCount, DWORD dwMilliseconds) {
    // The lowest signalled index wins. The lock stays held from this check until the condition
    // variable wait, so no signal can slip in before the block is on the lists.
    for (int i = 0; i < nCount; ++i) {
        if (ppWaitables[i]->IsSignalled()) {
            ppWaitables[i]->OnAcquire();
            return i;
        }
    }
    if (dwMilliseconds == 0) return -1;

    CWaitBlock block;
    for (int i = 0; i < nCount; ++i) ppWaitables[i]->AddWaiter(&block, i);
    // Fixed once, so that spurious wake-ups do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    while (block.m_nSatisfied < 0) {
        if (dwMilliseconds == INFINITE) {
            block.m_cvWake.wait(lock);
        } else if (block.m_cvWake.wait_until(lock, deadline) == std::cv_status::timeout) {
            break;  // the loop condition is not looked at again: a hand-over at this instant still counts
        }
    }
    // The block lives on this stack frame, so it must leave every list before the return. The wait
    // has taken the lock again by now, after a time-out too.
    for (int i = 0; i < nCount; ++i) ppWaitables[i]->RemoveWaiter(&block);
    return block.m_nSatisfied;
}

} // namespace kernel_detail

void CWaitable::ReleaseWaiters() {
    for (CEntry& entry : m_vWaiters) {
        if (entry.m_pBlock->m_nSatisfied >= 0) continue;  // released by another object already
        if (!IsSignalled()) return;
        // The signal is taken here on the waiter's behalf. With three waiters on an auto-reset
        // event, the first gets its index, OnAcquire() clears the event, and the next pass
        // returns. Entries stay listed until their own threads remove them, so the loop's
        // iterators remain valid.
        entry.m_pBlock->m_nSatisfied = entry.m_nIndex;
        OnAcquire();
        entry.m_pBlock->m_cvWake.notify_one();
    }
}

void CWaitable::AddWaiter(kernel_detail::CWaitBlock* pBlock, int nIndex) { m_vWaiters.push_back({pBlock, nIndex}); }

void CWaitable::RemoveWaiter(kernel_detail::CWaitBlock* pBlock) {
    // The same object may appear twice in one wait; every entry of the block goes.
    std::erase_if(m_vWaiters, [pBlock](const CEntry& entry) { return entry.m_pBlock == pBlock; });
}

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hObject, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    // The count is checked before the fixed arrays below are filled. Waiting for all is refused
    // even for a single handle.
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || pHandles == nullptr || bWaitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // The references are declared before the lock, so they are let go after it.
    std::shared_ptr<CKernelObject> pObjects[MAXIMUM_WAIT_OBJECTS];
    CWaitable* pWaitables[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < nCount; ++i) {
        // Holding a reference for the whole wait lets another thread close the handle without
        // destroying the object underneath.
        pObjects[i] = LookupKernelObject(pHandles[i]);
        pWaitables[i] = pObjects[i] ? pObjects[i]->GetWaitable() : nullptr;
        if (pWaitables[i] == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    std::unique_lock<std::mutex> lock(kernel_detail::WaitLock());
    int nIndex = kernel_detail::WaitForAny(lock, pWaitables, static_cast<int>(nCount), dwMilliseconds);
    return nIndex < 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(nIndex);
}

int GetWaiterCountForTesting(HANDLE hObject) {
    std::shared_ptr<CKernelObject> pObject = LookupKernelObject(hObject);
    CWaitable* pWaitable = pObject ? pObject->GetWaitable() : nullptr;
    // -1 tells a bad or non-waitable handle from an object with 0 waiters.
    if (pWaitable == nullptr) return -1;
    std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
    return pWaitable->WaiterCount();
}
