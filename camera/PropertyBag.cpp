/*
 * Keeps named VARIANT values in a singly linked list behind a reference-counted COM object. Write
 * copies name and value into a new node at the head, and Read walks from the head, so the latest
 * value written under a name wins while older nodes stay until the final Release deletes the
 * object and FreeEntries runs.
 */
#include "camera/PropertyBag.h"

#include "base/Assert.h"

#include <new>

CPropertyBag::~CPropertyBag() { FreeEntries(); }

void CPropertyBag::FreeEntries() {
    while (m_pHead != nullptr) {
        CEntry* pEntry = m_pHead;
        m_pHead = pEntry->m_pNext;
        VariantClear(&pEntry->m_value);
        SysFreeString(pEntry->m_strName);
        delete pEntry;
    }
}

HRESULT CPropertyBag::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // IUnknown is answered too: every COM object must give its identity.
    if (riid == IID_IPropertyBag || riid == IID_IUnknown) {
        *ppv = static_cast<IPropertyBag*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CPropertyBag::AddRef() { return _refCount.fetch_add(1) + 1; }

ULONG CPropertyBag::Release() {
    ASSERT(_refCount != 0xFFFFFFFF);
    ULONG nRef = _refCount.fetch_sub(1) - 1;
    if (nRef == 0) delete this;
    // The count comes from the local copy, since the object may already be deleted.
    return nRef;
}

HRESULT CPropertyBag::Read(LPCWSTR pszPropName, VARIANT* pVar, IErrorLog* /*pErrorLog*/) {
    // VariantCopy clears its destination first, so pVar must arrive as an initialised VARIANT.
    if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
    std::u16string_view name(pszPropName);
    for (CEntry* pEntry = m_pHead; pEntry != nullptr; pEntry = pEntry->m_pNext)
        if (std::u16string_view(pEntry->m_strName, SysStringLen(pEntry->m_strName)) == name)
            return VariantCopy(pVar, &pEntry->m_value);
    return S_OK;
}

HRESULT CPropertyBag::Write(LPCWSTR pszPropName, VARIANT* pVar) {
    if (pszPropName == nullptr || pVar == nullptr) return E_POINTER;
    CEntry* pTemp = new (std::nothrow) CEntry;
    ASSERT(pTemp);
    if (pTemp == nullptr) return E_OUTOFMEMORY;
    VariantInit(&pTemp->m_value);
    pTemp->m_strName = SysAllocString(pszPropName);
    HRESULT hr = pTemp->m_strName != nullptr ? VariantCopy(&pTemp->m_value, pVar) : E_OUTOFMEMORY;
    // The node is linked even when a copy failed, so FreeEntries still releases it.
    pTemp->m_pNext = m_pHead;
    m_pHead = pTemp;
    return hr;
}
