// libFuzzer target: the EAN reader on arbitrary frames. The first two bytes choose
// the frame size: up to 256 pixels along, enough for a symbol at two pixels a
// module, and up to kMaxAcross across, which keeps each frame cheap enough for
// hundreds of frames a second; the second byte's top bit stands the frame on its
// side, so that bars in both directions come; sizes below one cell included. The
// rest are the pixels, repeated to fill the frame. A frame that gives a code is
// scanned twice, so the repeat gate runs on state left by the first scan, and the
// bytes are also read as one sample line.

#include "ean/DecoderEAN.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
constexpr int kMaxAcross = 24;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 3) return 0;
    const int nAlong = 1 + pData[0];
    const int nAcross = 1 + (pData[1] & 0x7F) % kMaxAcross;
    const bool bUpright = (pData[1] & 0x80) != 0;
    const int nWidth = bUpright ? nAcross : nAlong;
    const int nHeight = bUpright ? nAlong : nAcross;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    for (std::size_t i = 0; i < vFrame.size(); ++i) vFrame[i] = pData[2 + i % (nSize - 2)];

    CDecoderEAN decoder;
    // A frame that gave a code is scanned again, for the repeat gate to hold it; a
    // frame without one would only run the same attempts a second time.
    if (decoder.Scan(vFrame.data(), nWidth, nHeight)) {
        decoder.ReportResult();
        decoder.Scan(vFrame.data(), nWidth, nHeight);
    }

    EANCode code;
    ean::DecodeLine(std::vector<std::uint8_t>(pData + 2, pData + nSize), code);
    return 0;
}
