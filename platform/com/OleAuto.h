#pragma once
// Automation strings and variants, the values that property bags carry.
//
// A BSTR points at its first character; the four bytes before it hold its
// length in bytes, and a terminator follows the last character, so a BSTR can
// be read as an ordinary string and may still hold embedded zeros. A null BSTR
// is the empty string.

#include "platform/com/Com.h"

using BSTR = WCHAR*;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;

constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);

BSTR SysAllocString(LPCWSTR psz);
// cch characters from psz (or uninitialised ones when psz is null) and a terminator.
BSTR SysAllocStringLen(LPCWSTR psz, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        ULONG ulVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* pVariant);
// Frees what the variant holds (the string, the interface reference) and
// leaves it VT_EMPTY. DISP_E_BADVARTYPE for a type this platform does not know.
HRESULT VariantClear(VARIANT* pVariant);
// Clears pDest, then copies pSrc into it: a string is duplicated, an interface
// gets a reference of its own. On failure pDest is left VT_EMPTY.
HRESULT VariantCopy(VARIANT* pDest, const VARIANT* pSrc);
