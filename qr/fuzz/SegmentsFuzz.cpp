// Fuzz target: the segment parser on arbitrary corrected data. The first byte picks
// the version (which sets the count widths), the rest are the data codewords.

#include "qr/QRCode.h"
#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1) return 0;
    const int nVersion = 1 + pData[0] % QR_MAX_VERSION;
    const std::vector<std::int32_t> vData(pData + 1, pData + nSize);
    std::vector<char16_t> vText(QR_TEXT_CAPACITY);
    qr::CTextWriter text(vText.data(), vText.size());
    qr::ParseSegments(vData, nVersion, text);
    return 0;
}
