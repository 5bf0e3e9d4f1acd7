#pragma once
// GUIDs in their braced string form, {5B5ABF32-B395-404C-834E-C638E9467741}:
// eight, four, four, four and twelve upper-case hexadecimal digits. The form is
// how the registry names classes (HKEY_CLASSES_ROOT\CLSID\{...}).

#include "platform/com/Com.h"

#include <string>

constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr int kGuidStringLength = 38;  // without the terminator

// Writes the braced form with its terminator; returns the characters written,
// terminator included (39), or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPWSTR pszGuid, int cchMax);

// Reads the braced form (either case of hexadecimal digits). Anything else,
// including a missing brace or trailing characters, gives CO_E_CLASSSTRING and
// leaves *pGuid as it was.
HRESULT CLSIDFromString(LPCWSTR pszGuid, GUID* pGuid);
inline HRESULT IIDFromString(LPCWSTR pszGuid, GUID* pGuid) { return CLSIDFromString(pszGuid, pGuid); }

// The braced form as a wide string.
std::u16string GuidString(REFGUID rguid);
