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

struct CScanPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct CScanResult {
    EScanFormat m_eFormat = EScanFormat::None;
    std::string m_strText;  // UTF-8
    bool m_bSecondRead = false;  // the QR reader ran a second time on the local binarization
    // Where the symbol lies, in frame pixels (x right, y down, pixel k spanning k to
    // k + 1), when known: a QR symbol's outer corners clockwise from the one at its
    // top-left finder pattern; an EAN symbol's bars, from the top of its first bar
    // to the top of its last and back along their bottoms, "top" meaning left of
    // the direction the code is read in.
    bool m_bCorners = false;
    CScanPoint m_ptCorners[4];
    // QR only: the version (1 to 40) and the error-correction level ('L', 'M', 'Q', 'H').
    int m_nVersion = 0;
    char m_cLevel = '\0';
};

class CFrameScanner {
public:
    // Files are unrelated pictures, so the EAN repeat gate is off: a code is read
    // even when the previous frame held the same one.
    CFrameScanner();
    CFrameScanner(const CFrameScanner&) = delete;
    CFrameScanner& operator=(const CFrameScanner&) = delete;

    // Reads one frame (nWidth x nHeight bytes of luminance). True when a code was
    // decoded; result then holds its format and text. A frame the binarizer
    // refuses reads as nothing.
    bool Scan(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result);

    // Adds where the symbol of the last Scan lies (corners, and a QR symbol's
    // version and level) to its result; the same frame again. Kept out of Scan,
    // whose time it would add to: only callers that show the geometry pay for it.
    void LocateSymbol(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) const;

    // The readers, as the last scan left them.
    const CQRCode& Reader() const { return m_readers.m_QRCode; }
    const CDecoderEAN& EANReader() const { return m_readers.m_DecoderEAN; }

    // Which readers run (both by default): the others are skipped, for callers that
    // look for one kind of code only.
    void LimitTo(bool bQR, bool bEAN) { m_scan.LimitTo(bQR, bEAN); }

private:
    void DescribeQR(CScanResult& result) const;
    void DescribeEAN(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) const;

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
