#include "tools/scan/FrameScanner.h"

CFrameScanner::CFrameScanner() {
    // Frames given to the scanner are unrelated pictures, not a camera's stream: a
    // code is reported in every frame that shows it.
    m_DecoderEAN.SetRepeatGate(false);
}

bool CFrameScanner::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) {
    result = CScanResult();
    const std::uint8_t* pBinary = m_Binarizer.Binarize(pFrame, nWidth, nHeight, true);
    if (pBinary == nullptr) return false;
    bool bRead = m_QRCode.Read(pFrame, pBinary, nWidth, nHeight);
    if (!bRead && m_QRCode.m_nState == QRS_PATTERNS_ONLY) {
        // Finder patterns but no symbol frame: uneven light may have broken the
        // global threshold, so the local one gets a second chance.
        pBinary = m_Binarizer.Binarize(pFrame, nWidth, nHeight, false);
        result.m_bSecondRead = true;
        bRead = pBinary != nullptr && m_QRCode.Read(pFrame, pBinary, nWidth, nHeight);
    }
    if (bRead) {
        result.m_eFormat = EScanFormat::QR;
        result.m_strText = Utf16ToUtf8(m_QRCode.m_pText.get());
        return true;
    }
    // No QR code: the EAN scan of the grayscale frame.
    if (!m_DecoderEAN.Scan(pFrame, nWidth, nHeight)) return false;
    char16_t szText[kEANTextLength];
    FormatEANText(m_DecoderEAN.m_Code, szText);
    // The shown form splits the digits with a blank; the result is the digits alone.
    std::string strDigits;
    for (const char16_t* p = szText; *p != 0; ++p)
        if (*p >= u'0' && *p <= u'9') strDigits += static_cast<char>(*p);
    result.m_eFormat = strDigits.size() == 12 ? EScanFormat::UPCA : EScanFormat::EAN13;
    result.m_strText = strDigits;
    return true;
}

const char* ScanFormatName(EScanFormat eFormat) {
    switch (eFormat) {
        case EScanFormat::QR: return "QR";
        case EScanFormat::EAN13: return "EAN13";
        case EScanFormat::UPCA: return "UPCA";
        case EScanFormat::None: break;
    }
    return "NONE";
}

namespace {
void AppendUtf8(std::string& str, char32_t c) {
    if (c < 0x80) {
        str += static_cast<char>(c);
    } else if (c < 0x800) {
        str += static_cast<char>(0xC0 | (c >> 6));
        str += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        str += static_cast<char>(0xE0 | (c >> 12));
        str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        str += static_cast<char>(0xF0 | (c >> 18));
        str += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

std::string Utf16ToUtf8(const char16_t* pszText) {
    std::string str;
    if (pszText == nullptr) return str;
    constexpr char32_t kReplacement = 0xFFFD;
    for (const char16_t* p = pszText; *p != 0; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(str, c);
    }
    return str;
}
