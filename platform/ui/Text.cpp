/*
 * Converts text between UTF-8 and UTF-16 and measures or copies wide strings, counting 16-bit
 * units.
 */
#include "platform/ui/Text.h"

#include "base/Utf.h"

#include <algorithm>

namespace ui {

std::u16string ToU16(const std::string& str) { return Utf8ToUtf16Lossy(str); }

std::string ToU8(const std::u16string& str) { return Utf16ToUtf8Lossy(str); }

std::size_t WideLength(LPCWSTR psz) {
    if (!psz) return 0;
    std::size_t n = 0;
    while (psz[n]) ++n;
    return n;
}

int CopyToBuffer(const std::u16string& str, LPWSTR pszBuffer, int nMax) {
    // Leaves room for the terminator: nMax 4 turns "Hello" into "Hel".
    int n = std::min<int>(nMax - 1, static_cast<int>(str.size()));
    std::copy_n(str.data(), n, pszBuffer);
    pszBuffer[n] = 0;
    return n;
}

}  // namespace ui
