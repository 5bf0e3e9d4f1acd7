#include "recognition/FrameReaders.h"

#include "ean/DecoderEAN.h"
#include "qr/QRCode.h"

namespace {

// The readers of the program: one QR reader and one EAN decoder for the life of
// the worker thread.
class CDefaultReaders final : public IFrameReaders {
public:
    // FIXME: the QR reader's locating stages (CQRCode::Read) are not built yet, so
    // no frame yields a QR code and none hands on to the content classifier; once
    // they exist this owns a CQRCode, calls its Read here and reports its m_nState.
    bool ReadQR(const std::uint8_t*, const std::uint8_t*, int, int) override { return false; }
    std::int32_t GetQRState() const override { return QRS_NO_PATTERNS; }
    void ReportQR() override {}

    bool ScanEAN(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight) override {
        return m_decoderEAN.Scan(pImgGrayscale, nWidth, nHeight);
    }
    void ReportEAN() override { m_decoderEAN.ReportResult(); }

private:
    CDecoderEAN m_decoderEAN;
};

}  // namespace

std::unique_ptr<IFrameReaders> MakeDefaultReaders() { return std::make_unique<CDefaultReaders>(); }
