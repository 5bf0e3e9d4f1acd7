/*
 * Builds enumerators for pins, filters and media types, each over its own copy of the list it is
 * given and with its own position. One template serves both interface lists and holds a reference
 * on each item, while media types are kept by value and handed out as fresh allocations. The three
 * Create functions allocate with nothrow new and go through HandOut, which turns a failed
 * allocation into an error code and otherwise takes the caller's first reference. The position has
 * no lock, so threads sharing one enumerator must serialize their calls.
 */
#include "platform/dshow/Enumerators.h"

#include "platform/com/Unknown.h"

#include <algorithm>
#include <new>

namespace {

// An enumerator of referenced interfaces.
template <class IEnum, class IItem, const IID& riidEnum>
class CInterfaceEnum : public CUnknown, public IEnum {
public:
    // Copying the vector copies bare pointers only, so each item gets a reference here that the
    // destructor gives back. Items must not be null.
    explicit CInterfaceEnum(const std::vector<IItem*>& vItems) : CUnknown("interface enumerator", nullptr), m_vItems(vItems) {
        for (IItem* pItem : m_vItems) pItem->AddRef();
    }
    ~CInterfaceEnum() override {
        for (IItem* pItem : m_vItems) pItem->Release();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == riidEnum) return GetInterface(static_cast<IEnum*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // The position carries over between calls: with three items, Next(2) gives two and S_OK, and a
    // second Next(2) gives one and S_FALSE. The caller owns a reference on each item written;
    // slots past the fetched count are left untouched.
    HRESULT Next(ULONG cItems, IItem** ppItems, ULONG* pcFetched) override {
        if (ppItems == nullptr) return E_POINTER;
        ULONG nFetched = 0;
        while (nFetched < cItems && m_nPos < m_vItems.size()) {
            ppItems[nFetched] = m_vItems[m_nPos++];
            ppItems[nFetched++]->AddRef();
        }
        if (pcFetched != nullptr) *pcFetched = nFetched;
        return nFetched == cItems ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG cItems) override {
        // Clamping keeps the position within the list: from position 1 of 3, Skip(5) lands on 3,
        // and Next then gives nothing.
        m_nPos = std::min<std::size_t>(m_vItems.size(), m_nPos + cItems);
        return m_nPos < m_vItems.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_nPos = 0;
        return S_OK;
    }

private:
    std::vector<IItem*> m_vItems;
    std::size_t m_nPos = 0;
};

class CMediaTypeEnum : public CUnknown, public IEnumMediaTypes {
public:
    explicit CMediaTypeEnum(std::vector<CMediaType> vTypes)
        : CUnknown("media type enumerator", nullptr), m_vTypes(std::move(vTypes)) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) override {
        if (ppTypes == nullptr) return E_POINTER;
        ULONG nFetched = 0;
        while (nFetched < cTypes && m_nPos < m_vTypes.size()) {
            // The position advances only after the copy succeeds, so a type whose allocation
            // failed is offered again by the next call. Copies already written still count and
            // belong to the caller.
            AM_MEDIA_TYPE* pmt = CreateMediaType(&m_vTypes[m_nPos]);
            if (pmt == nullptr) break;
            ppTypes[nFetched++] = pmt;
            ++m_nPos;
        }
        if (pcFetched != nullptr) *pcFetched = nFetched;
        return nFetched == cTypes ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG cTypes) override {
        m_nPos = std::min<std::size_t>(m_vTypes.size(), m_nPos + cTypes);
        return m_nPos < m_vTypes.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_nPos = 0;
        return S_OK;
    }

private:
    std::vector<CMediaType> m_vTypes;
    std::size_t m_nPos = 0;
};

// On failure *ppEnum is not written, so callers must look at the result before using it.
template <class IEnum, class TObject>
HRESULT HandOut(TObject* pObject, IEnum** ppEnum) {
    if (pObject == nullptr) return E_OUTOFMEMORY;
    pObject->NonDelegatingAddRef();
    *ppEnum = pObject;
    return S_OK;
}

}  // namespace

HRESULT CreatePinEnum(const std::vector<IPin*>& vPins, IEnumPins** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    return HandOut(new (std::nothrow) CInterfaceEnum<IEnumPins, IPin, IID_IEnumPins>(vPins), ppEnum);
}

HRESULT CreateFilterEnum(const std::vector<IBaseFilter*>& vFilters, IEnumFilters** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    return HandOut(new (std::nothrow) CInterfaceEnum<IEnumFilters, IBaseFilter, IID_IEnumFilters>(vFilters), ppEnum);
}

// The list comes by value and is moved on into the enumerator, so a caller passing a temporary
// pays for no second copy.
HRESULT CreateMediaTypeEnum(std::vector<CMediaType> vTypes, IEnumMediaTypes** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    return HandOut(new (std::nothrow) CMediaTypeEnum(std::move(vTypes)), ppEnum);
}
