#include "recognition/FrameReaders.h"

#include "recognition/ScanResult.h"
#include "ean/DecoderEAN.h"
#include "qr/QRCode.h"

namespace {

// The readers of the program: one QR reader and one EAN decoder for the life of
// the worker thread. Results go to the content classifier and on to the main
// window.
class CDefaultReaders final : public IFrameReaders, private IEANResultSink {
public:
    CDefaultReaders() { m_decoderEAN.SetResultSink(this); }
    CDefaultReaders(const CDefaultReaders&) = delete;
    CDefaultReaders& operator=(const CDefaultReaders&) = delete;

    bool ReadQR(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                int nHeight) override {
        return m_qrCode.Read(pImgGrayscale, pImgBinarized, nWidth, nHeight);
    }
    std::int32_t GetQRState() const override { return m_qrCode.m_nState; }
    void ReportQR() override { ClassifyPayload(m_qrCode); }

    bool ScanEAN(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight) override {
        return m_decoderEAN.Scan(pImgGrayscale, nWidth, nHeight);
    }
    void ReportEAN() override { m_decoderEAN.ReportResult(); }

private:
    // An EAN code always becomes a text item.
    void HandleEANText(const char16_t* pszText) override { HandOffEanResult(pszText); }

    CQRCode m_qrCode;
    CDecoderEAN m_decoderEAN;
};

}  // namespace

std::unique_ptr<IFrameReaders> MakeDefaultReaders() { return std::make_unique<CDefaultReaders>(); }
