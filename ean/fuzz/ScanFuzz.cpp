// libFuzzer target: the EAN reader on arbitrary frames. The first two bytes choose
// the frame size (up to 263 x 263, including sizes below one cell); the rest are
// the pixels, repeated to fill the frame. Each frame is scanned twice, so the
// repeat gate runs on state left by the first scan, and the bytes are also read as
// one sample line.

#include "ean/DecoderEAN.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 3) return 0;
    const int nWidth = 1 + pData[0];
    const int nHeight = 1 + pData[1];
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    for (std::size_t i = 0; i < vFrame.size(); ++i) vFrame[i] = pData[2 + i % (nSize - 2)];

    CDecoderEAN decoder;
    if (decoder.Scan(vFrame.data(), nWidth, nHeight)) decoder.ReportResult();
    decoder.Scan(vFrame.data(), nWidth, nHeight);

    EANCode code;
    ean::DecodeLine(std::vector<std::uint8_t>(pData + 2, pData + nSize), code);
    return 0;
}
