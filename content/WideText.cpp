/*
 * Folds letter case one UTF-16 unit at a time and turns text into UTF-8, raw or percent-encoded.
 * The tag search relies on the folding, because offsets found in a lower-case copy are used to cut
 * the original. Both UTF-8 conversions draw on one byte generator, so they treat surrogates alike.
 */
#include "content/WideText.h"

char16_t ToLowerUnit(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z') return static_cast<char16_t>(ch + 0x20);
    // The order of the tests matters: from here on ch is at least 0xC0, the lower bound that the
    // Latin-1 test leaves out.
    if (ch < 0xC0) return ch;
    // Latin-1 capitals, except the multiplication sign.
    if (ch <= 0xDE) return ch == 0xD7 ? ch : static_cast<char16_t>(ch + 0x20);
    // Latin Extended-A: capitals at even positions up to U+0137, then at odd ones
    // up to U+0148, at even ones again up to U+017E (U+0130 and U+0178 excepted:
    // they have no partner in this block).
    if (ch >= 0x100 && ch <= 0x137) return (ch & 1) == 0 && ch != 0x130 ? static_cast<char16_t>(ch + 1) : ch;
    // U+0138 has no capital, which shifts the pairs by one: U+0136 folds to U+0137, but U+0139 to
    // U+013A.
    if (ch >= 0x139 && ch <= 0x148) return (ch & 1) == 1 ? static_cast<char16_t>(ch + 1) : ch;
    if (ch >= 0x14A && ch <= 0x177) return (ch & 1) == 0 ? static_cast<char16_t>(ch + 1) : ch;
    if (ch >= 0x179 && ch <= 0x17E) return (ch & 1) == 1 ? static_cast<char16_t>(ch + 1) : ch;
    // Greek capitals (U+03A2 is unassigned).
    if (ch >= 0x391 && ch <= 0x3AB && ch != 0x3A2) return static_cast<char16_t>(ch + 0x20);
    // Cyrillic: Ѐ..Џ, then А..Я.
    if (ch >= 0x400 && ch <= 0x40F) return static_cast<char16_t>(ch + 0x50);
    if (ch >= 0x410 && ch <= 0x42F) return static_cast<char16_t>(ch + 0x20);
    return ch;
}

std::u16string ToLowerCopy(std::u16string_view text) {
    std::u16string strLower(text);
    for (char16_t& ch : strLower) ch = ToLowerUnit(ch);
    return strLower;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view pattern) {
    // Keeps the indexing below in range. An empty pattern matches any text, which IsServerAddress
    // uses for an address without a scheme.
    if (text.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (ToLowerUnit(text[i]) != ToLowerUnit(pattern[i])) return false;
    return true;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls pfnByte for every UTF-8 byte of text.
template <typename F>
void ForEachUtf8Byte(std::u16string_view text, F pfnByte) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is
            // then skipped, or it would come round again as an unpaired surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            pfnByte(static_cast<unsigned char>(cp));
        } else if (cp < 0x800) {
            // U+041F becomes D0 9F: 0x41F >> 6 is 0x10, and the low six bits are 0x1F.
            pfnByte(static_cast<unsigned char>(0xC0 | (cp >> 6)));
            pfnByte(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            pfnByte(static_cast<unsigned char>(0xE0 | (cp >> 12)));
            pfnByte(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            pfnByte(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        } else {
            pfnByte(static_cast<unsigned char>(0xF0 | (cp >> 18)));
            pfnByte(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
            pfnByte(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
            pfnByte(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
        }
    }
}

bool IsUnreserved(unsigned char ch) {
    // These ranges do not depend on the locale. Bytes from 0x80 up fail them all, so each byte of
    // a multi-byte character is escaped.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '.' || ch == '_' || ch == '~';
}

}  // namespace

std::u16string PercentEncode(std::u16string_view text) {
    static constexpr char s_szHex[] = "0123456789ABCDEF";
    std::u16string strEncoded;
    ForEachUtf8Byte(text, [&](unsigned char ch) {
        if (IsUnreserved(ch)) {
            strEncoded += static_cast<char16_t>(ch);
        } else {
            strEncoded += u'%';
            // ch has to be unsigned, as a negative value would index before the table. For '&',
            // 0x26, the digits are 2 and 6, giving "%26".
            strEncoded += static_cast<char16_t>(s_szHex[ch >> 4]);
            strEncoded += static_cast<char16_t>(s_szHex[ch & 0xF]);
        }
    });
    return strEncoded;
}

std::string ToUtf8(std::u16string_view text) {
    std::string str;
    ForEachUtf8Byte(text, [&](unsigned char ch) { str += static_cast<char>(ch); });
    return str;
}

std::u16string AsciiToWide(std::string_view text) {
    std::u16string str;
    // The step through unsigned char keeps the byte 0xE9 at U+00E9; where char is signed, a direct
    // cast would give U+FFE9.
    for (char ch : text) str += static_cast<char16_t>(static_cast<unsigned char>(ch));
    return str;
}
