#include "recognition/FrameReaders.h"

#include "recognition/ScanResult.h"
#include "recognition/SymbolReaders.h"

namespace {

// The readers of the program: one QR reader and one EAN decoder for the life of
// the worker thread. Results go to the content classifier and on to the main
// window.
class CDefaultReaders final : public IFrameReaders, private IEANResultSink {
public:
    CDefaultReaders() { m_readers.m_DecoderEAN.SetResultSink(this); }
    CDefaultReaders(const CDefaultReaders&) = delete;
    CDefaultReaders& operator=(const CDefaultReaders&) = delete;

    IFrameScanReaders& ScanReaders() override { return m_readers; }
    void ReportQR() override { ClassifyPayload(m_readers.m_QRCode); }
    void ReportEAN() override { m_readers.m_DecoderEAN.ReportResult(); }

private:
    // An EAN code always becomes a text item.
    void HandleEANText(const char16_t* pszText) override { HandOffEanResult(pszText); }

    CSymbolReaders m_readers;
};

}  // namespace

std::unique_ptr<IFrameReaders> MakeDefaultReaders() { return std::make_unique<CDefaultReaders>(); }
