// Constant tables of the QR locator: alignment pattern positions and version
// information words.

#include <cstdint>

#include "qr/LocateSteps.h"

namespace qr {

namespace {

constexpr int kMaxVersion = 40;
constexpr int kMaxAlignCoords = 7;

// Centre row/column coordinates of the alignment patterns per version, ascending.
constexpr std::uint8_t s_AlignmentCoords[kMaxVersion + 1][kMaxAlignCoords] = {
    {},
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
};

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
    std::uint32_t nWord[kMaxVersion + 1] = {};
    constexpr CVersionWords() {
        for (int v = 7; v <= kMaxVersion; ++v) nWord[v] = ComputeVersionWord(static_cast<std::uint32_t>(v));
    }
};
constexpr CVersionWords s_VersionWords;

}  // namespace

const std::uint8_t* AlignmentCoords(int nVersion) {
    if (nVersion < 1 || nVersion > kMaxVersion) return s_AlignmentCoords[0];
    return s_AlignmentCoords[nVersion];
}

int AlignmentCoordCount(int nVersion) {
    const std::uint8_t* pCoords = AlignmentCoords(nVersion);
    int nCount = 0;
    while (nCount < kMaxAlignCoords && pCoords[nCount] != 0) ++nCount;
    return nCount;
}

std::uint32_t VersionInfoWord(int nVersion) {
    if (nVersion < 7 || nVersion > kMaxVersion) return 0;
    return s_VersionWords.nWord[nVersion];
}

}  // namespace qr
