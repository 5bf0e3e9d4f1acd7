// UTF-16 and UTF-8 conversions.

#include "base/Utf.h"

namespace {

constexpr char32_t s_cSurrogateFirst = 0xD800;
constexpr char32_t s_cLowSurrogateFirst = 0xDC00;
constexpr char32_t s_cSurrogateLast = 0xDFFF;

bool IsHighSurrogate(char16_t c) { return c >= s_cSurrogateFirst && c < s_cLowSurrogateFirst; }
bool IsLowSurrogate(char16_t c) { return c >= s_cLowSurrogateFirst && c <= s_cSurrogateLast; }

// The lead byte's top bits announce the sequence length, and each later byte carries six bits
// under the 10 prefix. U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates are not
// rejected here, so ConvertUtf16 has to pair or replace them first.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t s_cReplacement = 0xFFFD;

// Expects a code point no higher than U+10FFFF that is not a surrogate, which DecodeUtf8 ensures.
// For U+1F600 the offset is 0xF600: its upper bits 0x3D give D83D and its low ten bits 0x200 give
// DE00.
void AppendUtf16(char32_t c, std::u16string& out) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(s_cSurrogateFirst + (c >> 10));
        out += static_cast<char16_t>(s_cLowSurrogateFirst + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD when bLossy, and fails
// the conversion otherwise.
bool ConvertUtf16(std::u16string_view text, bool bLossy, std::string& out) {
    // Only a lower bound: every unit yields at least one byte, but a Cyrillic letter yields two
    // and the string may still grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The length test comes before the read of the next unit, so a high surrogate that ends
        // the text falls through to the unpaired case.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(0x10000 + ((char32_t{c} - s_cSurrogateFirst) << 10) + (text[i + 1] - s_cLowSurrogateFirst), out);
            // The pair used two units; without this step its low half would be seen again as
            // unpaired.
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            // Leaves the text converted so far in out, which is why the strict wrapper passes a
            // local string.
            if (!bLossy) return false;
            AppendUtf8(s_cReplacement, out);
        } else {
            AppendUtf8(c, out);
        }
    }
    return true;
}

// UTF-8 to UTF-16. Each maximal ill-formed subpart becomes U+FFFD when bLossy,
// and fails the conversion otherwise.
bool ConvertUtf8(std::string_view text, bool bLossy, std::u16string& out) {
    // Enough for the whole result: a four-byte sequence makes two units, and any shorter sequence
    // or ill-formed subpart makes one.
    out.reserve(text.size());
    const auto* pBytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        size_t nBad = 1;
        const size_t nLength = DecodeUtf8(pBytes + i, text.size() - i, &c, &nBad);
        if (nLength == 0 && !bLossy) return false;
        // Both lengths are at least 1 when used, so the loop advances on any input and ends.
        i += nLength != 0 ? nLength : nBad;
        AppendUtf16(nLength != 0 ? c : s_cReplacement, out);
    }
    return true;
}

} // namespace

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
    std::string out;
    ConvertUtf16(text, true, out);
    return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    ConvertUtf8(text, true, out);
    return out;
}

bool Utf16ToUtf8(std::u16string_view text, std::string* pOut) {
    std::string out;
    // Converting into a local keeps *pOut unchanged on failure.
    if (!ConvertUtf16(text, false, out)) return false;
    *pOut = std::move(out);
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string* pOut) {
    std::u16string out;
    if (!ConvertUtf8(text, false, out)) return false;
    *pOut = std::move(out);
    return true;
}

size_t DecodeUtf8(const unsigned char* pBytes, size_t nAvailable, char32_t* pCodePoint, size_t* pBad) {
    // Read without a length check, so the caller must have at least one byte left.
    const unsigned char b0 = pBytes[0];
    *pBad = 1;
    if (b0 < 0x80) {
        *pCodePoint = b0;
        return 1;
    }
    // Each lead byte allows its own range for the second byte: that range alone
    // excludes overlong forms, surrogates and values beyond U+10FFFF, so a sequence
    // is ill-formed exactly at the first byte outside it.
    size_t nLength = 0;
    unsigned char nLow = 0x80;
    unsigned char nHigh = 0xBF;
    char32_t c = 0;
    // C0 and C1 could only start overlong forms, so they drop to the last branch together with
    // stray continuation bytes and F5 to FF. Each of these counts as one bad byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        nLength = 2;
        c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        nLength = 3;
        c = b0 & 0x0Fu;
        // E0 followed by less than A0 would encode a value below 0x800, and ED followed by more
        // than 9F would encode a surrogate.
        if (b0 == 0xE0) nLow = 0xA0;
        if (b0 == 0xED) nHigh = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        nLength = 4;
        c = b0 & 0x07u;
        // F0 followed by less than 90 would encode a value below 0x10000, and F4 followed by more
        // than 8F one above 0x10FFFF.
        if (b0 == 0xF0) nLow = 0x90;
        if (b0 == 0xF4) nHigh = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < nLength; ++i) {
        if (i >= nAvailable) return 0;
        const unsigned char b = pBytes[i];
        // The offending byte is left out of *pBad, so the caller decodes it again as a possible
        // lead. For F1 80 80 7A, *pBad has reached 3 when 7A fails, and 7A is then read as "z".
        if (b < nLow || b > nHigh) return 0;
        // The narrowed range applies to the second byte only; later ones may be anything from 80
        // to BF.
        nLow = 0x80;
        nHigh = 0xBF;
        c = (c << 6) | (b & 0x3Fu);
        *pBad = i + 1;
    }
    *pCodePoint = c;
    return nLength;
}
