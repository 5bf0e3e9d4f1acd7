// Fuzz target: arbitrary frames through the per-frame scanner. The first two
// bytes choose the size (from 1 x 1 up to kMaxSide x kMaxSide, so frames below
// the binarizer's minimum come too); the rest, repeated, are the pixels. The
// sides stay small: a noisy frame costs the readers time that grows faster than
// its area, and small frames hold every structure the readers look for (a
// version 1 or 2 symbol at two pixels a module), so the fuzzer tries hundreds
// of frames a second instead of tens.
// Pixels above 127 are spread to light and the rest to dark every other frame,
// so that crisp binary structures (patterns, rings, version blocks) occur often.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/FrameScanner.h"

namespace {
constexpr int kMaxSide = 80;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 3) return 0;
    const int nWidth = 1 + pData[0] % kMaxSide;
    const int nHeight = 1 + pData[1] % kMaxSide;
    const bool bCrisp = (pData[0] ^ pData[1]) & 1;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    for (std::size_t i = 0; i < vFrame.size(); ++i) {
        std::uint8_t v = pData[2 + i % (nSize - 2)];
        vFrame[i] = bCrisp ? (v > 127 ? 230 : 20) : v;
    }
    static CFrameScanner s_scanner;
    CScanResult result;
    s_scanner.Scan(vFrame.data(), nWidth, nHeight, result);
    return 0;
}
