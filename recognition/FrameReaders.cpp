#include "recognition/FrameReaders.h"

#include "qr/QRCode.h"

namespace {

// FIXME: the QR reader (CQRCode::Read and ClassifyPayload) and the EAN decoder
// (CDecoderEAN::Scan and ReportResult) are not built yet, so this set finds nothing
// on any frame. Once they exist it owns one CQRCode and one CDecoderEAN and calls
// them here.
class CDefaultReaders final : public IFrameReaders {
public:
    bool ReadQR(const std::uint8_t*, const std::uint8_t*, int, int) override {
        m_nState = QRS_NO_PATTERNS;
        return false;
    }
    std::int32_t GetQRState() const override { return m_nState; }
    void ReportQR() override {}
    bool ScanEAN(const std::uint8_t*, int, int) override { return false; }
    void ReportEAN() override {}

private:
    std::int32_t m_nState = QRS_NO_PATTERNS;
};

}  // namespace

std::unique_ptr<IFrameReaders> MakeDefaultReaders() { return std::make_unique<CDefaultReaders>(); }
