/*
 * Allocates length-prefixed wide strings and manages variants that own such a string or an
 * interface reference. A string is one heap block, and callers hold a pointer past its prefix, so
 * freeing and measuring both step back to the block's start. Copying a variant first clears the
 * destination, which acts on the type tag it finds there, so a destination must be initialised
 * beforehand.
 */
#include "platform/com/OleAuto.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// The byte count stored before the characters.
constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);

std::uint32_t* PrefixOf(BSTR bstr) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(bstr) - kPrefixBytes);
}

bool IsKnownType(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1:
    case VT_UI4:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The limit leaves room for prefix and terminator: at most 2147483644 characters, whose 4294967288
// bytes plus 4 and 2 still fit 32 bits. A null result means too long or out of memory.
BSTR SysAllocStringLen(LPCWSTR psz, UINT cch) {
    // The byte count must fit the 32-bit prefix.
    if (cch > (std::numeric_limits<std::uint32_t>::max() - kPrefixBytes) / sizeof(WCHAR) - 1) return nullptr;
    std::size_t cbText = static_cast<std::size_t>(cch) * sizeof(WCHAR);
    char* pBlock = static_cast<char*>(::operator new(kPrefixBytes + cbText + sizeof(WCHAR), std::nothrow));
    if (pBlock == nullptr) return nullptr;
    std::uint32_t nBytes = static_cast<std::uint32_t>(cbText);
    std::memcpy(pBlock, &nBytes, kPrefixBytes);
    BSTR bstr = reinterpret_cast<BSTR>(pBlock + kPrefixBytes);
    if (psz != nullptr) std::memcpy(bstr, psz, cbText);
    bstr[cch] = 0;
    return bstr;
}

BSTR SysAllocString(LPCWSTR psz) {
    if (psz == nullptr) return nullptr;
    UINT cch = 0;
    while (psz[cch] != 0) ++cch;
    return SysAllocStringLen(psz, cch);
}

void SysFreeString(BSTR bstr) {
    if (bstr == nullptr) return;
    ::operator delete(reinterpret_cast<char*>(PrefixOf(bstr)));
}

UINT SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr) return 0;
    std::uint32_t nBytes = 0;
    std::memcpy(&nBytes, PrefixOf(bstr), kPrefixBytes);
    return nBytes;
}

// Divides the stored byte count, so embedded zeros count as characters: 20 bytes give 10.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(WCHAR); }

void VariantInit(VARIANT* pVariant) {
    if (pVariant == nullptr) return;
    std::memset(pVariant, 0, sizeof *pVariant);
    pVariant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pVariant) {
    if (pVariant == nullptr) return E_INVALIDARG;
    // An unknown tag is refused before anything is touched, since what the union holds cannot be
    // told.
    if (!IsKnownType(pVariant->vt)) return DISP_E_BADVARTYPE;
    if (pVariant->vt == VT_BSTR) SysFreeString(pVariant->bstrVal);
    if (pVariant->vt == VT_UNKNOWN && pVariant->punkVal != nullptr) pVariant->punkVal->Release();
    VariantInit(pVariant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pDest, const VARIANT* pSrc) {
    if (pDest == nullptr || pSrc == nullptr) return E_INVALIDARG;
    if (pDest == pSrc) return S_OK;
    if (!IsKnownType(pSrc->vt)) return DISP_E_BADVARTYPE;
    HRESULT hr = VariantClear(pDest);
    if (FAILED(hr)) return hr;
    // Built aside, so a failed string allocation leaves pDest as VariantClear set it, VT_EMPTY.
    VARIANT copy = *pSrc;
    if (pSrc->vt == VT_BSTR && pSrc->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(pSrc->bstrVal, SysStringLen(pSrc->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    }
    if (pSrc->vt == VT_UNKNOWN && pSrc->punkVal != nullptr) pSrc->punkVal->AddRef();
    *pDest = copy;
    return S_OK;
}
