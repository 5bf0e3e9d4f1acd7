// Events.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Waitable.h"

namespace {

// An event is a signal flag that waits read through CWaitable, while handles reach it through
// CKernelObject. Modify, IsSignalled and OnAcquire share m_bSignalled with no lock of their own,
// so Modify relies on its caller holding the wait lock.
class CEvent final : public CKernelObject, public CWaitable {
public:
    CEvent(bool bManualReset, bool bSignalled) : m_bManualReset(bManualReset), m_bSignalled(bSignalled) {}

    CWaitable* GetWaitable() override { return this; }
    bool IsSignalled() const override { return m_bSignalled; }
    // Taking the signal consumes it for an auto-reset event, so the next wait blocks; a
    // manual-reset event keeps it for later waits.
    void OnAcquire() override {
        if (!m_bManualReset) m_bSignalled = false;
    }

    // With the wait lock held.
    void Modify(DWORD dwFunction) {
        if (dwFunction == EVENT_RESET) {
            m_bSignalled = false;
            return;
        }
        // The flag must be up before ReleaseWaiters runs, and a pulse lowers it only afterwards. A
        // pulse with nobody waiting therefore leaves no signal behind, unlike a set.
        m_bSignalled = true;
        ReleaseWaiters();
        if (dwFunction == EVENT_PULSE) m_bSignalled = false;
    }

private:
    const bool m_bManualReset;
    bool m_bSignalled;
};

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES /*pAttributes*/, BOOL bManualReset, BOOL bInitialState, LPCWSTR pszName) {
    if (pszName != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return InsertKernelObject(std::make_shared<CEvent>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL EventModify(HANDLE hEvent, DWORD dwFunction) {
    if (dwFunction != EVENT_SET && dwFunction != EVENT_RESET && dwFunction != EVENT_PULSE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This reference keeps the event alive if another thread closes the handle before Modify runs.
    std::shared_ptr<CEvent> pEvent = LookupKernelObjectAs<CEvent>(hEvent);
    if (!pEvent) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
    pEvent->Modify(dwFunction);
    return TRUE;
}

BOOL SetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_SET); }

BOOL ResetEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_RESET); }

BOOL PulseEvent(HANDLE hEvent) { return EventModify(hEvent, EVENT_PULSE); }
