#include "qr/QRCode.h"

#include "net/Assert.h"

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

    if (!Locate()) return false;
    if (!BuildMapping()) return false;
    if (!BuildGrid()) return false;
    // The decoder reads element [row * N + column]; the transposed matrix comes
    // first, the row-major one only when that fails.
    if (SampleModules(false) && Decode()) return true;
    return SampleModules(true) && Decode();
}
