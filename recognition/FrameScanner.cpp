#include "recognition/FrameScanner.h"

#include "base/Utf.h"

CFrameScanner::CFrameScanner() {
    m_readers.m_DecoderEAN.SetRepeatGate(false);
    m_readers.m_DecoderEAN.SetResultSink(&m_EANText);
}

void CFrameScanner::CEANText::HandleEANText(const char16_t* pszText) { m_strText = Utf16ToUtf8(pszText); }

bool CFrameScanner::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) {
    result = CScanResult();
    const EFrameScanResult eRead = m_scan.Scan(pFrame, nWidth, nHeight);
    result.m_bSecondRead = m_scan.ReadLocally();
    if (eRead == EFrameScanResult::QR) {
        result.m_eFormat = EScanFormat::QR;
        result.m_strText = Utf16ToUtf8(m_readers.m_QRCode.m_pText.get());
        return true;
    }
    if (eRead != EFrameScanResult::EAN) return false;
    m_EANText.m_strText.clear();
    m_readers.m_DecoderEAN.ReportResult();
    result.m_eFormat = IsUPCA(m_readers.m_DecoderEAN.m_Code) ? EScanFormat::UPCA : EScanFormat::EAN13;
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
    return pszText == nullptr ? std::string() : Utf16ToUtf8Lossy(pszText);
}
