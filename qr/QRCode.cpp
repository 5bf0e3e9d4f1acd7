#include "qr/QRCode.h"

#include "base/Assert.h"

namespace {
// Located triples tried per frame before the frame is given up.
constexpr int kMaxSymbolAttempts = 4;
}  // namespace

CQRCode::CQRCode() : m_pText(std::make_unique<char16_t[]>(QR_TEXT_CAPACITY)) {}

CQRCode::~CQRCode() = default;

bool CQRCode::Read(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth, int nHeight) {
    ASSERT(pImgGrayscale);
    ASSERT(pImgBinarized);
    m_pImgGrayscale = pImgGrayscale;
    m_pImgBinarized = pImgBinarized;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // A frame without pixels holds no symbol; the stages below rely on a real size.
    if (nWidth <= 0 || nHeight <= 0) {
        m_nState = QRS_NO_PATTERNS;
        return false;
    }

    // A located triple can still be the wrong one (a pattern of another symbol, a
    // look-alike among the data modules): when it does not decode, the search goes
    // on with the next triple, a few times per frame at most.
    for (int nAttempt = 0; nAttempt < kMaxSymbolAttempts; ++nAttempt) {
        if (!(nAttempt == 0 ? Locate() : LocateNext())) return false;
        if (MapSampleDecode()) return true;
        // The fast mapping takes the symbol for a parallelogram. When that reading
        // fails, a slight slant may be to blame: the mapping through the outer
        // corner and the alignment patterns gets one more try.
        if (m_bFast) {
            m_bFast = 0;
            if (MapSampleDecode()) return true;
        }
    }
    return false;
}

bool CQRCode::MapSampleDecode() {
    if (!BuildMapping()) return false;
    if (!BuildGrid()) return false;
    // The decoder reads element [row * N + column]; the transposed matrix comes
    // first, the row-major one only when that fails.
    if (SampleModules(false) && Decode()) return true;
    if (SampleModules(true) && Decode()) return true;
    // One threshold over the whole symbol fails where a shadow or a gradient lies
    // across it; the binary image, thresholded locally on the second reading of a
    // frame, holds the modules' colours at the same centres.
    if (SampleBinaryModules(false) && Decode()) return true;
    return SampleBinaryModules(true) && Decode();
}
