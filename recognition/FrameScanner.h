#pragma once
// CFrameScanner: the per-frame scan (CFrameScan) with the program's readers, for
// frames that come one by one from files rather than from a camera: moxel-scan,
// the corpus tests, the benchmarks and the fuzz targets. It reports each result
// as a format and a UTF-8 text. Owns its readers; one thread at a time.

#include <cstdint>
#include <string>

#include "recognition/FrameScan.h"
#include "recognition/SymbolReaders.h"

enum class EScanFormat { None, QR, EAN13, UPCA };

struct CScanResult {
    EScanFormat m_eFormat = EScanFormat::None;
    std::string m_strText;  // UTF-8
    bool m_bSecondRead = false;  // the QR reader ran a second time on the local binarization
};

class CFrameScanner {
public:
    // Files are unrelated pictures, so the EAN repeat gate is off: a code is read
    // even when the previous frame held the same one.
    CFrameScanner();
    CFrameScanner(const CFrameScanner&) = delete;
    CFrameScanner& operator=(const CFrameScanner&) = delete;

    // Reads one frame (nWidth x nHeight bytes of luminance). True when a code was
    // decoded; result then holds it. A frame the binarizer refuses reads as nothing.
    bool Scan(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result);

    // The readers, as the last scan left them.
    const CQRCode& Reader() const { return m_readers.m_QRCode; }
    const CDecoderEAN& EANReader() const { return m_readers.m_DecoderEAN; }

private:
    // Keeps the text of an EAN code as the application shows it.
    class CEANText final : public IEANResultSink {
    public:
        void HandleEANText(const char16_t* pszText) override;
        std::string m_strText;
    };

    CSymbolReaders m_readers;
    CFrameScan m_scan{m_readers};
    CEANText m_EANText;
};

// The format's name in moxel-scan's output: QR, EAN13, UPCA or NONE.
const char* ScanFormatName(EScanFormat eFormat);
// UTF-16 text (zero-terminated) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* pszText);
