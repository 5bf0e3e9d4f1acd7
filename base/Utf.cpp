// UTF-16 and UTF-8 conversions.

#include "base/Utf.h"

namespace {

constexpr char32_t s_cSurrogateFirst = 0xD800;
constexpr char32_t s_cLowSurrogateFirst = 0xDC00;
constexpr char32_t s_cSurrogateLast = 0xDFFF;
constexpr char32_t s_cLastCodePoint = 0x10FFFF;

bool IsHighSurrogate(char16_t c) { return c >= s_cSurrogateFirst && c < s_cLowSurrogateFirst; }
bool IsLowSurrogate(char16_t c) { return c >= s_cLowSurrogateFirst && c <= s_cSurrogateLast; }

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

// Reads one code point at text[i], advancing i. False for a malformed sequence.
bool ReadUtf8(std::string_view text, size_t& i, char32_t& c) {
    unsigned char lead = static_cast<unsigned char>(text[i++]);
    int nTrail = 0;
    char32_t cMinimum = 0;
    if (lead < 0x80) {
        c = lead;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        nTrail = 1;
        cMinimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        nTrail = 2;
        cMinimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        nTrail = 3;
        cMinimum = 0x10000;
    } else {
        return false;
    }
    for (int k = 0; k < nTrail; ++k) {
        if (i >= text.size()) return false;
        unsigned char trail = static_cast<unsigned char>(text[i++]);
        if ((trail & 0xC0) != 0x80) return false;
        c = (c << 6) | (trail & 0x3F);
    }
    if (c < cMinimum || c > s_cLastCodePoint) return false;
    return c < s_cSurrogateFirst || c > s_cSurrogateLast;
}

constexpr char32_t s_cReplacement = 0xFFFD;

void AppendUtf16(char32_t c, std::u16string& out) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(s_cSurrogateFirst + (c >> 10));
        out += static_cast<char16_t>(s_cLowSurrogateFirst + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(0x10000 + ((char32_t{c} - s_cSurrogateFirst) << 10) + (text[i + 1] - s_cLowSurrogateFirst), out);
            ++i;
        } else {
            AppendUtf8(IsHighSurrogate(c) || IsLowSurrogate(c) ? s_cReplacement : char32_t{c}, out);
        }
    }
    return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t nStart = i;
        char32_t c = 0;
        if (!ReadUtf8(text, i, c)) {
            // One replacement for the lead byte and the continuation bytes after it.
            i = nStart + 1;
            while (i < text.size() && IsContinuation(text[i])) ++i;
            c = s_cReplacement;
        }
        AppendUtf16(c, out);
    }
    return out;
}

bool Utf16ToUtf8(std::u16string_view text, std::string* pOut) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c)) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) return false;
            char32_t cFull = 0x10000 + ((char32_t{c} - s_cSurrogateFirst) << 10) + (text[i + 1] - s_cLowSurrogateFirst);
            AppendUtf8(cFull, out);
            ++i;
        } else if (IsLowSurrogate(c)) {
            return false;
        } else {
            AppendUtf8(c, out);
        }
    }
    *pOut = std::move(out);
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string* pOut) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        if (!ReadUtf8(text, i, c)) return false;
        AppendUtf16(c, out);
    }
    *pOut = std::move(out);
    return true;
}
