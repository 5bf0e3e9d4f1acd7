#include "tools/scan/FrameScanner.h"

CFrameScanner::CFrameScanner() {
    m_DecoderEAN.SetRepeatGate(false);
    m_DecoderEAN.SetResultSink(&m_EANText);
}

void CFrameScanner::CEANText::HandleEANText(const char16_t* pszText) { m_strText = Utf16ToUtf8(pszText); }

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
    if (!m_DecoderEAN.Scan(pFrame, nWidth, nHeight)) return false;
    m_EANText.m_strText.clear();
    m_DecoderEAN.ReportResult();
    result.m_eFormat = IsUPCA(m_DecoderEAN.m_Code) ? EScanFormat::UPCA : EScanFormat::EAN13;
    result.m_strText = m_EANText.m_strText;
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
