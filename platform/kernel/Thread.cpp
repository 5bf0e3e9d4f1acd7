// Threads and critical sections.

#include "base/Assert.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Waitable.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Starts at 1 because 0 already has a meaning: s_dwThreadId uses it for a thread without an id,
// and CSection::m_dwOwner for a section nobody holds.
std::atomic<DWORD> s_dwNextThreadId{1};
thread_local DWORD s_dwThreadId = 0;

// Relaxed order is enough, since callers need distinct numbers and read no other data through this
// counter.
DWORD NewThreadId() { return s_dwNextThreadId.fetch_add(1, std::memory_order_relaxed); }

// Signalled once the procedure has returned. The running thread holds its own
// reference, so closing the handle early does not end the object.
class CThreadObject final : public CKernelObject, public CWaitable {
public:
    CWaitable* GetWaitable() override { return this; }
    bool IsSignalled() const override { return m_bEnded; }

    // With the wait lock held.
    void End(DWORD dwExitCode) {
        m_dwExitCode = dwExitCode;
        // Must be set before ReleaseWaiters(), which asks IsSignalled() ahead of each hand-over
        // and would otherwise return without waking anyone.
        m_bEnded = true;
        ReleaseWaiters();
    }
    DWORD ExitCode() const { return m_bEnded ? m_dwExitCode : STILL_ACTIVE; }

private:
    bool m_bEnded = false;
    DWORD m_dwExitCode = 0;
};

// pThread is taken by value and outlives the local guard, so this reference is dropped after the
// wait lock is free, as Waitable.h demands.
void RunThread(std::shared_ptr<CThreadObject> pThread, LPTHREAD_START_ROUTINE pfnStart, LPVOID pParameter,
               DWORD dwThreadId) {
    // Set before the procedure runs, so that GetCurrentThreadId() inside it gives the number
    // CreateThread reported instead of drawing a new one.
    s_dwThreadId = dwThreadId;
    DWORD dwExitCode = pfnStart(pParameter);
    std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
    pThread->End(dwExitCode);
}

// A recursive lock that knows its owner, so that a Leave by a thread that
// does not hold it is reported instead of corrupting the lock.
struct CSection {
    std::recursive_mutex m_mutex;
    // Atomic because LeaveCriticalSection reads it before it knows whether the caller holds
    // m_mutex.
    std::atomic<DWORD> m_dwOwner{0};
    int m_nDepth = 0;  // changed only by the owner
};

CSection* SectionOf(LPCRITICAL_SECTION pSection) {
    ASSERT(pSection != nullptr && pSection->pImplementation != nullptr);
    if (pSection == nullptr) return nullptr;
    return static_cast<CSection*>(pSection->pImplementation);
}

// Call with m_mutex just locked. Two nested Enters take the depth from 0 to 2, and the owner is
// stored at the first.
void TakeOwnership(CSection& section) {
    if (section.m_nDepth++ == 0) section.m_dwOwner.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*pAttributes*/, DWORD /*dwStackSize*/, LPTHREAD_START_ROUTINE pfnStart,
                    LPVOID pParameter, DWORD dwCreationFlags, LPDWORD pdwThreadId) {
    if (pfnStart == nullptr || dwCreationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pThread = std::make_shared<CThreadObject>();
    HANDLE hThread = InsertKernelObject(pThread);
    // Drawn before the start so that both the new thread and the creator can be given it. A failed
    // start leaves the number unused.
    DWORD dwThreadId = NewThreadId();
    try {
        std::thread(RunThread, pThread, pfnStart, pParameter, dwThreadId).detach();
    } catch (const std::system_error&) {
        CloseHandle(hThread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (pdwThreadId != nullptr) *pdwThreadId = dwThreadId;
    return hThread;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD pdwExitCode) {
    std::shared_ptr<CThreadObject> pThread = LookupKernelObjectAs<CThreadObject>(hThread);
    if (!pThread || pdwExitCode == nullptr) {
        SetLastError(pThread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Declared after pThread, so the lock is released before the reference goes.
    std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
    *pdwExitCode = pThread->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // Covers threads that did not come from CreateThread, such as the main thread: they get an id
    // at their first call and keep it.
    if (s_dwThreadId == 0) s_dwThreadId = NewThreadId();
    return s_dwThreadId;
}

void InitializeCriticalSection(LPCRITICAL_SECTION pSection) {
    ASSERT(pSection != nullptr);
    if (pSection == nullptr) return;
    pSection->pImplementation = new CSection;
}

void DeleteCriticalSection(LPCRITICAL_SECTION pSection) {
    if (pSection == nullptr) return;
    delete static_cast<CSection*>(pSection->pImplementation);
    pSection->pImplementation = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION pSection) {
    CSection* p = SectionOf(pSection);
    if (p == nullptr) return;
    p->m_mutex.lock();
    TakeOwnership(*p);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION pSection) {
    CSection* p = SectionOf(pSection);
    // The mutex is recursive, so a thread that already holds the section can succeed here again
    // and owes one more Leave.
    if (p == nullptr || !p->m_mutex.try_lock()) return FALSE;
    TakeOwnership(*p);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION pSection) {
    CSection* p = SectionOf(pSection);
    if (p == nullptr) return;
    bool bOwned = p->m_dwOwner.load(std::memory_order_relaxed) == GetCurrentThreadId() && p->m_nDepth > 0;
    ASSERT(bOwned);
    if (!bOwned) return;
    // The owner is cleared before the unlock. Afterwards the next thread may already have stored
    // its own id, and the 0 would wipe it out. From depth 2, the first Leave keeps the owner and
    // the second clears it.
    if (--p->m_nDepth == 0) p->m_dwOwner.store(0, std::memory_order_relaxed);
    p->m_mutex.unlock();
}
