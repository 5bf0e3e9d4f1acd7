// Point-to-point message queues.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Waitable.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

namespace {

struct CMessage {
    std::vector<BYTE> m_vData;
    DWORD m_dwFlags;
};

// The sides refer to the core and the core contains the sides, so their IsSignalled bodies have to
// wait until the core is defined.
class CMsgQueueCore;

// Signalled while a message is pending.
class CReadSide final : public CWaitable {
public:
    explicit CReadSide(const CMsgQueueCore& core) : m_core(core) {}
    bool IsSignalled() const override;

private:
    const CMsgQueueCore& m_core;
};

// Signalled while there is room, and when no reader is left, so that a blocked
// writer wakes up to fail instead of waiting for nobody.
class CWriteSide final : public CWaitable {
public:
    explicit CWriteSide(const CMsgQueueCore& core) : m_core(core) {}
    bool IsSignalled() const override;

private:
    const CMsgQueueCore& m_core;
};

// The queue itself; every field is guarded by the wait lock.
class CMsgQueueCore {
public:
    CMsgQueueCore(const MSGQUEUEOPTIONS& options)
        : m_dwFlags(options.dwFlags), m_dwMaxMessages(options.dwMaxMessages), m_cbMaxMessage(options.cbMaxMessage) {}

    // A limit of 2 leaves room with 0 or 1 messages pending and none with 2; a limit of 0 leaves
    // room at any count.
    bool HasRoom() const { return m_dwMaxMessages == 0 || m_Messages.size() < m_dwMaxMessages; }
    // Only open reading ends count. A queue created through a writing handle starts with no
    // reader, so without MSGQUEUE_ALLOW_BROKEN it refuses writes until OpenMsgQueue adds one.
    bool IsBroken() const { return m_nReaders == 0 && (m_dwFlags & MSGQUEUE_ALLOW_BROKEN) == 0; }

    const DWORD m_dwFlags;
    const DWORD m_dwMaxMessages;
    const DWORD m_cbMaxMessage;
    std::deque<CMessage> m_Messages;
    int m_nReaders = 0;
    int m_nWriters = 0;
    // Both sides keep a reference to this very object, so a core must not be copied or moved; the
    // ends share it by pointer instead.
    CReadSide m_ReadSide{*this};
    CWriteSide m_WriteSide{*this};
};

bool CReadSide::IsSignalled() const { return !m_core.m_Messages.empty(); }

bool CWriteSide::IsSignalled() const { return m_core.HasRoom() || m_core.IsBroken(); }

// One handle: a reading or a writing end of a queue.
class CMsgQueueEnd final : public CKernelObject {
public:
    // Constructor and destructor take the wait lock themselves, and std::mutex is not recursive,
    // so an end must never be created, or its last reference dropped, with that lock held.
    CMsgQueueEnd(std::shared_ptr<CMsgQueueCore> pCore, bool bRead) : m_pCore(std::move(pCore)), m_bRead(bRead) {
        std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
        (m_bRead ? m_pCore->m_nReaders : m_pCore->m_nWriters)++;
    }
    // Runs when the last reference goes, not at CloseHandle: an end still used by a blocked read
    // counts as a reader until that call returns.
    ~CMsgQueueEnd() override {
        std::lock_guard<std::mutex> guard(kernel_detail::WaitLock());
        (m_bRead ? m_pCore->m_nReaders : m_pCore->m_nWriters)--;
        // The count drops first, so that writers blocked on a full queue find it broken when the
        // last reader leaves. A departing writer changes nothing that a reader waits for.
        if (m_bRead) m_pCore->m_WriteSide.ReleaseWaiters();
    }

    CWaitable* GetWaitable() override {
        if (m_bRead) return &m_pCore->m_ReadSide;
        return &m_pCore->m_WriteSide;
    }

    // The ends together own the core, so pending messages survive as long as one end of either
    // kind is left.
    const std::shared_ptr<CMsgQueueCore> m_pCore;
    const bool m_bRead;
};

bool AreValid(const MSGQUEUEOPTIONS* pOptions) {
    // A larger dwSize is accepted. A zero cbMaxMessage is refused because WriteMsgQueue takes no
    // empty messages, so such a queue could carry nothing.
    return pOptions != nullptr && pOptions->dwSize >= sizeof(MSGQUEUEOPTIONS) && pOptions->cbMaxMessage > 0;
}

// Finds the end behind hQueue and checks that it has the access asked for.
std::shared_ptr<CMsgQueueEnd> FindEnd(HANDLE hQueue, bool bRead) {
    std::shared_ptr<CMsgQueueEnd> pEnd = LookupKernelObjectAs<CMsgQueueEnd>(hQueue);
    if (!pEnd) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (pEnd->m_bRead != bRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return pEnd;
}

// With the lock held: waits on the end's side until bReady() or the time runs
// out. False on a time-out.
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, CMsgQueueEnd& end, DWORD dwTimeout, Ready bReady) {
    // Taken once, so dwTimeout covers the whole call and not each round: with 100 ms allowed and a
    // fruitless wake-up after 30, the next wait gets 70.
    auto start = std::chrono::steady_clock::now();
    CWaitable* pSide = end.GetWaitable();
    // Being woken reserves nothing, since the sides do not override OnAcquire. Another thread may
    // have taken the message or the room first, so the condition is tested again under the lock.
    while (!bReady()) {
        DWORD dwLeft = dwTimeout;
        if (dwTimeout != INFINITE) {
            auto elapsed = std::chrono::steady_clock::now() - start;
            auto nElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
            // With a time-out of 0 this is true at once, which makes the call a poll. Past this
            // test at least 1 ms is left, so the subtraction cannot wrap.
            if (nElapsed >= dwTimeout) return false;
            dwLeft = dwTimeout - static_cast<DWORD>(nElapsed);
        }
        // A failed wait is not final: if the condition became true just as the time ran out, the
        // call still succeeds.
        if (kernel_detail::WaitForAny(lock, &pSide, 1, dwLeft) < 0 && !bReady()) return false;
    }
    return true;
}

} // namespace

HANDLE CreateMsgQueue(LPCWSTR pszName, LPMSGQUEUEOPTIONS pOptions) {
    if (pszName != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!AreValid(pOptions)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto pCore = std::make_shared<CMsgQueueCore>(*pOptions);
    return InsertKernelObject(std::make_shared<CMsgQueueEnd>(std::move(pCore), pOptions->bReadAccess != FALSE));
}

HANDLE OpenMsgQueue(HANDLE /*hSourceProcess*/, HANDLE hQueue, LPMSGQUEUEOPTIONS pOptions) {
    if (pOptions == nullptr || pOptions->dwSize < sizeof(MSGQUEUEOPTIONS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<CMsgQueueEnd> pEnd = LookupKernelObjectAs<CMsgQueueEnd>(hQueue);
    if (!pEnd) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The end behind hQueue may be of either kind; only its core is used, and the new end's
    // constructor adds itself to the counts.
    return InsertKernelObject(std::make_shared<CMsgQueueEnd>(pEnd->m_pCore, pOptions->bReadAccess != FALSE));
}

BOOL ReadMsgQueue(HANDLE hQueue, LPVOID pBuffer, DWORD cbBufferSize, LPDWORD pcbRead, DWORD dwTimeout,
                  DWORD* pdwFlags) {
    if (pBuffer == nullptr || pcbRead == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Declared before the lock so that it is destroyed after it. If the handle was closed
    // meanwhile, this is the last reference, and the end's destructor needs the wait lock free.
    std::shared_ptr<CMsgQueueEnd> pEnd = FindEnd(hQueue, true);
    if (!pEnd) return FALSE;
    CMsgQueueCore& core = *pEnd->m_pCore;
    std::unique_lock<std::mutex> lock(kernel_detail::WaitLock());
    if (!WaitUntil(lock, *pEnd, dwTimeout, [&core] { return !core.m_Messages.empty(); })) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    CMessage& message = core.m_Messages.front();
    // On this failure neither pcbRead nor pdwFlags is written, and a later read with a larger
    // buffer can still get the message.
    if (message.m_vData.size() > cbBufferSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pBuffer, message.m_vData.data(), message.m_vData.size());
    *pcbRead = static_cast<DWORD>(message.m_vData.size());
    if (pdwFlags != nullptr) *pdwFlags = message.m_dwFlags;
    // The reference into the queue dies here, so data, size and flags are copied out before. The
    // removal in turn precedes ReleaseWaiters, so that the writing side already shows the room.
    core.m_Messages.pop_front();
    core.m_WriteSide.ReleaseWaiters();
    return TRUE;
}

BOOL WriteMsgQueue(HANDLE hQueue, LPVOID pBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags) {
    if (pBuffer == nullptr || cbDataSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<CMsgQueueEnd> pEnd = FindEnd(hQueue, false);
    if (!pEnd) return FALSE;
    CMsgQueueCore& core = *pEnd->m_pCore;
    // Needs no lock, because the limit is const from the core's construction on.
    if (cbDataSize > core.m_cbMaxMessage) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const BYTE* pData = static_cast<const BYTE*>(pBuffer);
    CMessage message{std::vector<BYTE>(pData, pData + cbDataSize), dwFlags};  // copied before the lock
    std::unique_lock<std::mutex> lock(kernel_detail::WaitLock());
    if (!WaitUntil(lock, *pEnd, dwTimeout, [&core] { return core.HasRoom() || core.IsBroken(); })) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    // The wait ends for room or for a broken queue, so the broken case is tested first: without
    // readers a write is refused even when there is room.
    if (core.IsBroken()) {
        SetLastError(ERROR_PIPE_NOT_CONNECTED);
        return FALSE;
    }
    if (!core.HasRoom()) {  // no reader, broken pipes allowed, and full: the message has nowhere to go
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    core.m_Messages.push_back(std::move(message));
    core.m_ReadSide.ReleaseWaiters();
    return TRUE;
}

BOOL CloseMsgQueue(HANDLE hQueue) {
    // The type check keeps this call from closing an event, a thread or another object that is not
    // a queue end.
    if (!LookupKernelObjectAs<CMsgQueueEnd>(hQueue)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hQueue);
}
