#include "recognition/FrameScan.h"

#include "qr/QRCode.h"

EFrameScanResult CFrameScan::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight) {
    m_bReadLocally = false;
    m_pBinary = nullptr;
    if (m_bQR) {
        m_pBinary = m_Binarizer.Binarize(pFrame, nWidth, nHeight, true);
        if (m_pBinary == nullptr) return EFrameScanResult::None;
        if (ReadQR(pFrame, nWidth, nHeight)) return EFrameScanResult::QR;
    }
    if (m_bEAN && pFrame != nullptr && m_readers.ScanEAN(pFrame, nWidth, nHeight)) return EFrameScanResult::EAN;
    return EFrameScanResult::None;
}

bool CFrameScan::ReadQR(const std::uint8_t* pFrame, int nWidth, int nHeight) {
    if (m_readers.ReadQR(pFrame, m_pBinary, nWidth, nHeight)) return true;
    const std::int32_t nState = m_readers.GetQRState();
    // A frame without patterns still gets the local reading when its look-alikes
    // lie like a symbol's corners: blur and noise may have closed the rings that the
    // global threshold needs.
    const bool bNearMisses = nState == QRS_NO_PATTERNS && m_readers.QRNearMissesLookLikeSymbol();
    bool bWorthMore = nState != QRS_NO_PATTERNS || bNearMisses || m_readers.QRFindersInFrameCorners();
    if (WantsLocalReading(nState) || bNearMisses) {
        // The local thresholds may separate what uneven light merged under the
        // global one. They overwrite the same image; the second chances below may
        // want the global one again, so a frame worth them keeps a copy.
        if (bWorthMore) m_vGlobalBinary.assign(m_pBinary, m_pBinary + static_cast<std::size_t>(nWidth) * nHeight);
        m_bReadLocally = true;
        m_pBinary = m_Binarizer.Binarize(pFrame, nWidth, nHeight, false);
        if (m_pBinary == nullptr) return false;
        if (m_readers.ReadQR(pFrame, m_pBinary, nWidth, nHeight)) return true;
        bWorthMore = bWorthMore || m_readers.GetQRState() != QRS_NO_PATTERNS;
    }
    // A frame without any finder pattern, nor one pressed into its corners, gives
    // the second chances nothing to start from, and most frames are such: they end
    // here. The others get them on the binary image of the last reading and, when
    // that was the local one, on the global one again.
    if (!bWorthMore) return false;
    if (m_readers.ReadQRSecondChances(pFrame, m_pBinary, nWidth, nHeight)) return true;
    return m_bReadLocally && m_readers.ReadQRSecondChances(pFrame, m_vGlobalBinary.data(), nWidth, nHeight);
}

bool CFrameScan::WantsLocalReading(std::int32_t nState) {
    // Finder patterns without a symbol frame: the cheap global threshold found the
    // patterns but may have broken the lines between them. And a second chance for
    // a symbol that was located but did not decode: one threshold over the whole
    // frame misjudges modules where the light is uneven, which the local thresholds
    // follow (its sampling reads the local binary image too).
    return nState == QRS_PATTERNS_ONLY || nState == QRS_LOCATED;
}
