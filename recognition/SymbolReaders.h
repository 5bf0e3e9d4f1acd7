#pragma once
// CSymbolReaders: the program's own readers for a frame scan, one QR reader and
// one EAN decoder, kept for as long as frames come (their buffers are reused from
// frame to frame). One thread at a time.

#include <cstdint>

#include "ean/DecoderEAN.h"
#include "qr/QRCode.h"
#include "recognition/FrameScan.h"

class CSymbolReaders final : public IFrameScanReaders {
public:
    bool ReadQR(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                int nHeight) override;
    std::int32_t GetQRState() const override;
    bool ReadQRSecondChances(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                             int nHeight) override;
    bool QRFindersInFrameCorners() const override;
    bool QRNearMissesLookLikeSymbol() const override;
    bool ScanEAN(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight) override;

    // What the last successful reading found: the QR reader's text and geometry,
    // the EAN decoder's code. Hand-offs read them here.
    CQRCode m_QRCode;
    CDecoderEAN m_DecoderEAN;
};
