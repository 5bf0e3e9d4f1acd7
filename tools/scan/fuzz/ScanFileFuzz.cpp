// Fuzz target: arbitrary bytes as an image file, decoded to luminance and read by
// the per-frame scanner, as moxel-scan does with a file. Any frame, however
// strange, must end in a result or a refusal, never in a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/ImageFile.h"
#include "recognition/FrameScanner.h"

namespace {
// Frames beyond this size add nothing to what the decoders and readers are tested
// for and only slow the fuzzer down. The decoders refuse them by their headers,
// before any pixel is decoded.
constexpr long long kMaxFuzzPixels = 320LL * 240;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    CLuminanceImage image;
    std::string strError;
    if (!DecodeLuminanceImage(pData, nSize, &image, strError, kMaxFuzzPixels)) return 0;
    static CFrameScanner s_scanner;
    CScanResult result;
    s_scanner.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result);
    return 0;
}
