#pragma once
// CFrameScanner: the per-frame recognition order of the recognition worker, on a
// grayscale frame held in memory: global binarization, QR read, a second read on
// the local binarization when finder patterns were found but no symbol frame, and
// then the EAN scan. moxel-scan, the corpus tests and the benchmarks all go
// through it, so they measure one and the same path. Owns its binarizer and
// reader; one thread at a time.

#include <cstdint>
#include <string>

#include "ean/DecoderEAN.h"
#include "qr/QRCode.h"
#include "recognition/Binarizer.h"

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

    // Reads one frame (nWidth x nHeight bytes of luminance). True when a code was
    // decoded; result then holds it. A frame the binarizer refuses reads as nothing.
    bool Scan(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result);

    CQRCode& Reader() { return m_QRCode; }

private:
    // Keeps the text of an EAN code as the application shows it.
    class CEANText final : public IEANResultSink {
    public:
        void HandleEANText(const char16_t* pszText) override;
        std::string m_strText;
    };

    CBinarizer m_Binarizer;
    CQRCode m_QRCode;
    CDecoderEAN m_DecoderEAN;
    CEANText m_EANText;
};

// The format's name in moxel-scan's output: QR, EAN13, UPCA or NONE.
const char* ScanFormatName(EScanFormat eFormat);
// UTF-16 text (zero-terminated) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* pszText);
