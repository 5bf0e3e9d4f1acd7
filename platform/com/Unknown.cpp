/*
 * Implements the shared reference count and the module's two counters. A new object starts with no
 * references, so its creator must take one before asking for interfaces, and the last release
 * deletes it.
 */
#include "platform/com/Unknown.h"

namespace {

std::atomic<LONG> s_nObjects{0};
std::atomic<LONG> s_nLocks{0};

// Set while an object is being destroyed, so that references taken and
// dropped by its destructor cannot destroy it a second time.
constexpr ULONG kDestroyingCount = 1;

}  // namespace

CUnknown::CUnknown(const char* pszName, IUnknown* pOuter)
    : m_pszName(pszName), m_inner(this), m_pOwner(pOuter != nullptr ? pOuter : &m_inner) {
    s_nObjects.fetch_add(1);
}

CUnknown::~CUnknown() { s_nObjects.fetch_sub(1); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) return GetInterface(&m_inner, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return m_nRef.fetch_add(1) + 1; }

ULONG CUnknown::NonDelegatingRelease() {
    // The result is kept in a local because the object, and its counter with it, may be gone by
    // the return. With the counter set to 1, a balanced pair in the destructor goes 1, 2, 1 and
    // never reaches 0 again.
    ULONG nRef = m_nRef.fetch_sub(1) - 1;
    if (nRef == 0) {
        m_nRef.store(kDestroyingCount);
        delete this;
    }
    return nRef;
}

LONG CUnknown::ObjectCount() { return s_nObjects.load(); }
LONG CUnknown::LockCount() { return s_nLocks.load(); }
void CUnknown::LockModule(bool bLock) { bLock ? s_nLocks.fetch_add(1) : s_nLocks.fetch_sub(1); }

HRESULT GetInterface(IUnknown* pInterface, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = pInterface;
    pInterface->AddRef();
    return S_OK;
}
