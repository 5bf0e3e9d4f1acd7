/*
 * Turns one grayscale frame into a format and UTF-8 text, trying EAN only when QR gave nothing.
 * The QR reader keeps its text in a member, while the EAN decoder reports through a sink held
 * here; both end up in the caller's result.
 */
#include "tools/scan/FrameScanner.h"

#include "base/Utf.h"

CFrameScanner::CFrameScanner() {
    m_DecoderEAN.SetRepeatGate(false);
    m_DecoderEAN.SetResultSink(&m_EANText);
}

void CFrameScanner::CEANText::HandleEANText(const char16_t* pszText) { m_strText = Utf16ToUtf8(pszText); }

bool CFrameScanner::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) {
    // Drops what an earlier frame left, so a false return carries no old text.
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
    // Works on the gray frame, so a refused local binarization does not prevent it.
    if (!m_DecoderEAN.Scan(pFrame, nWidth, nHeight)) return false;
    // The sink outlives the frame; uncleared, a report without text would return the previous
    // code's.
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

std::string Utf16ToUtf8(const char16_t* pszText) {
    // Null yields an empty string, so callers pass reader text unchecked.
    return pszText == nullptr ? std::string() : Utf16ToUtf8Lossy(pszText);
}
