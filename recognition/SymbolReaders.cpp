/*
 * Forwards each frame-scan call to the QR reader or the EAN decoder without logic of its own. The
 * state and the two finder queries take no image: they answer from what m_QRCode holds at that
 * moment, so ask them before the next frame is read.
 */
#include "recognition/SymbolReaders.h"

bool CSymbolReaders::ReadQR(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                            int nHeight) {
    return m_QRCode.Read(pImgGrayscale, pImgBinarized, nWidth, nHeight);
}

std::int32_t CSymbolReaders::GetQRState() const { return m_QRCode.m_nState; }

bool CSymbolReaders::ReadQRSecondChances(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized,
                                         int nWidth, int nHeight) {
    return m_QRCode.ReadSecondChances(pImgGrayscale, pImgBinarized, nWidth, nHeight);
}

bool CSymbolReaders::QRNearMissesLookLikeSymbol() const { return m_QRCode.NearMissesLookLikeSymbol(); }

bool CSymbolReaders::QRFindersInFrameCorners() const { return m_QRCode.FindersInFrameCorners(); }

bool CSymbolReaders::ScanEAN(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight) {
    return m_DecoderEAN.Scan(pImgGrayscale, nWidth, nHeight);
}
