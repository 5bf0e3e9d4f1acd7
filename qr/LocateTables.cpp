// Version information words of the QR locator, computed once at compile time.

#include <cstdint>

#include "qr/LocateSteps.h"
#include "qr/VersionTables.h"

namespace qr {

namespace {

// The version information word: the 6-bit version followed by the 12-bit
// remainder of its BCH code, generator x^12 + x^11 + x^10 + x^9 + x^8 + x^5 + x^2 + 1.
constexpr std::uint32_t ComputeVersionWord(std::uint32_t nVersion) {
    constexpr std::uint32_t kGenerator = 0x1F25;
    std::uint32_t nRemainder = nVersion << 12;
    for (int nBit = 17; nBit >= 12; --nBit) {
        if (nRemainder & (1u << nBit)) nRemainder ^= kGenerator << (nBit - 12);
    }
    return (nVersion << 12) | nRemainder;
}

struct CVersionWords {
    std::uint32_t nWord[QR_MAX_VERSION + 1] = {};
    constexpr CVersionWords() {
        for (int v = QR_MIN_VERSION_INFO; v <= QR_MAX_VERSION; ++v)
            nWord[v] = ComputeVersionWord(static_cast<std::uint32_t>(v));
    }
};
constexpr CVersionWords s_VersionWords;

}  // namespace

std::uint32_t VersionInfoWord(int nVersion) {
    if (nVersion < QR_MIN_VERSION_INFO || nVersion > QR_MAX_VERSION) return 0;
    return s_VersionWords.nWord[nVersion];
}

}  // namespace qr
