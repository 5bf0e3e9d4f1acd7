#include "recognition/FrameScan.h"

#include "qr/QRCode.h"

EFrameScanResult CFrameScan::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight) {
    m_bReadLocally = false;
    m_pBinary = m_Binarizer.Binarize(pFrame, nWidth, nHeight, true);
    if (m_pBinary == nullptr) return EFrameScanResult::None;
    if (ReadQR(pFrame, nWidth, nHeight)) return EFrameScanResult::QR;
    if (m_readers.ScanEAN(pFrame, nWidth, nHeight)) return EFrameScanResult::EAN;
    return EFrameScanResult::None;
}

bool CFrameScan::ReadQR(const std::uint8_t* pFrame, int nWidth, int nHeight) {
    if (m_readers.ReadQR(pFrame, m_pBinary, nWidth, nHeight)) return true;
    if (!WantsLocalReading(m_readers.GetQRState())) return false;
    // The local thresholds may separate what uneven light merged under the global
    // one. They overwrite the same image.
    m_bReadLocally = true;
    m_pBinary = m_Binarizer.Binarize(pFrame, nWidth, nHeight, false);
    return m_pBinary != nullptr && m_readers.ReadQR(pFrame, m_pBinary, nWidth, nHeight);
}

bool CFrameScan::WantsLocalReading(std::int32_t nState) {
    // Finder patterns without a symbol frame: the cheap global threshold found the
    // patterns but may have broken the lines between them.
    return nState == QRS_PATTERNS_ONLY;
}
