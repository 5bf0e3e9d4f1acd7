/*
 * Turns GUIDs into their braced text and back. Both directions go through sixteen bytes in reading
 * order and walk the same table of group lengths, so the writer and the parser agree on where the
 * dashes stand.
 */
#include "platform/com/Guid.h"

namespace {

// Hexadecimal digits of each group, and where the dashes stand.
constexpr int kGroupDigits[] = {8, 4, 4, 4, 12};

char16_t HexDigit(unsigned nValue) {
    return static_cast<char16_t>(nValue < 10 ? u'0' + nValue : u'A' + (nValue - 10));
}

// Accepts both cases, though HexDigit writes capitals only; -1 marks any other character, the
// terminating zero included.
int HexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    return -1;
}

// The GUID's sixteen bytes in the order its string shows them.
void GuidBytes(REFGUID g, std::uint8_t* pBytes) {
    // Shifting makes the result independent of the machine's byte order: 0x12345678 gives 12, 34,
    // 56, 78.
    for (int i = 0; i < 4; ++i) pBytes[i] = static_cast<std::uint8_t>(g.Data1 >> (24 - 8 * i));
    pBytes[4] = static_cast<std::uint8_t>(g.Data2 >> 8);
    pBytes[5] = static_cast<std::uint8_t>(g.Data2);
    pBytes[6] = static_cast<std::uint8_t>(g.Data3 >> 8);
    pBytes[7] = static_cast<std::uint8_t>(g.Data3);
    for (int i = 0; i < 8; ++i) pBytes[8 + i] = g.Data4[i];
}

GUID GuidFromBytes(const std::uint8_t* pBytes) {
    GUID g{};
    for (int i = 0; i < 4; ++i) g.Data1 = (g.Data1 << 8) | pBytes[i];
    g.Data2 = static_cast<std::uint16_t>((pBytes[4] << 8) | pBytes[5]);
    g.Data3 = static_cast<std::uint16_t>((pBytes[6] << 8) | pBytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = pBytes[8 + i];
    return g;
}

}  // namespace

std::u16string GuidString(REFGUID rguid) {
    std::uint8_t bytes[16];
    GuidBytes(rguid, bytes);
    std::u16string str = u"{";
    int nByte = 0;
    for (int nGroup = 0; nGroup < 5; ++nGroup) {
        if (nGroup > 0) str += u'-';
        for (int i = 0; i < kGroupDigits[nGroup] / 2; ++i, ++nByte) {
            str += HexDigit(bytes[nByte] >> 4);
            str += HexDigit(bytes[nByte] & 0xF);
        }
    }
    str += u'}';
    return str;
}

int StringFromGUID2(REFGUID rguid, LPWSTR pszGuid, int cchMax) {
    // The text has 32 digits, four dashes and two braces, 38 characters, and needs room for a zero
    // after them. A smaller buffer is left untouched.
    if (pszGuid == nullptr || cchMax < kGuidStringLength + 1) return 0;
    std::u16string str = GuidString(rguid);
    str.copy(pszGuid, str.size());
    pszGuid[str.size()] = 0;
    return kGuidStringLength + 1;
}

HRESULT CLSIDFromString(LPCWSTR pszGuid, GUID* pGuid) {
    if (pszGuid == nullptr || pGuid == nullptr) return E_INVALIDARG;
    const char16_t* p = pszGuid;
    if (*p++ != u'{') return CO_E_CLASSSTRING;
    std::uint8_t bytes[16];
    int nByte = 0;
    for (int nGroup = 0; nGroup < 5; ++nGroup) {
        if (nGroup > 0 && *p++ != u'-') return CO_E_CLASSSTRING;
        for (int i = 0; i < kGroupDigits[nGroup] / 2; ++i, ++nByte) {
            int nHigh = HexValue(p[0]);
            // The high digit is checked before the low one is read, so a text that ends early is
            // never read past its terminator.
            if (nHigh < 0) return CO_E_CLASSSTRING;
            int nLow = HexValue(p[1]);
            if (nLow < 0) return CO_E_CLASSSTRING;
            bytes[nByte] = static_cast<std::uint8_t>(nHigh * 16 + nLow);
            p += 2;
        }
    }
    // Text after the closing brace is refused too. The caller's GUID is written only once
    // everything has matched.
    if (*p++ != u'}' || *p != 0) return CO_E_CLASSSTRING;
    *pGuid = GuidFromBytes(bytes);
    return S_OK;
}
