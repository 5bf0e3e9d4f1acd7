// Threads and critical sections.

#include "net/Assert.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Waitable.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<DWORD> s_dwNextThreadId{1};
thread_local DWORD s_dwThreadId = 0;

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
        m_bEnded = true;
        ReleaseWaiters();
    }
    DWORD ExitCode() const { return m_bEnded ? m_dwExitCode : STILL_ACTIVE; }

private:
    bool m_bEnded = false;
    DWORD m_dwExitCode = 0;
};

void RunThread(std::shared_ptr<CThreadObject> pThread, LPTHREAD_START_ROUTINE pfnStart, LPVOID pParameter,
               DWORD dwThreadId) {
    s_dwThreadId = dwThreadId;
    DWORD dwExitCode = pfnStart(pParameter);
    std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
    pThread->End(dwExitCode);
}

std::recursive_mutex* MutexOf(LPCRITICAL_SECTION pSection) {
    ASSERT(pSection != nullptr && pSection->pImplementation != nullptr);
    if (pSection == nullptr) return nullptr;
    return static_cast<std::recursive_mutex*>(pSection->pImplementation);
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
    std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
    *pdwExitCode = pThread->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (s_dwThreadId == 0) s_dwThreadId = NewThreadId();
    return s_dwThreadId;
}

void InitializeCriticalSection(LPCRITICAL_SECTION pSection) {
    ASSERT(pSection != nullptr);
    if (pSection == nullptr) return;
    pSection->pImplementation = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION pSection) {
    if (pSection == nullptr) return;
    delete static_cast<std::recursive_mutex*>(pSection->pImplementation);
    pSection->pImplementation = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION pSection) {
    if (std::recursive_mutex* pMutex = MutexOf(pSection)) pMutex->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION pSection) {
    std::recursive_mutex* pMutex = MutexOf(pSection);
    return pMutex != nullptr && pMutex->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION pSection) {
    if (std::recursive_mutex* pMutex = MutexOf(pSection)) pMutex->unlock();
}
