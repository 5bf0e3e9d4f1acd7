#include "recognition/FrameScanner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Utf.h"
#include "qr/Geometry.h"

namespace {

// Lines parallel to an EAN symbol's scan line show the same bars as far as the
// bars reach; beyond them (quiet paper, the printed digits) the grey profile no
// longer follows the one on the scan line. Bars that do not stand quite square to
// the line (a tilted picture) slide along it from line to line, so each line is
// compared with the scan line shifted by up to kMaxSlant pixels per pixel of
// offset.
class CBarProfile {
public:
    CBarProfile(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanPoint ptStart, CScanPoint ptEnd)
        : m_pFrame(pFrame), m_nWidth(nWidth), m_nHeight(nHeight), m_ptStart(ptStart), m_ptEnd(ptEnd) {
        const float dx = ptEnd.x - ptStart.x, dy = ptEnd.y - ptStart.y;
        const float fLength = std::sqrt(dx * dx + dy * dy);
        m_nSamples = std::max(kMinSamples, static_cast<int>(fLength));
        m_fSamplesPerPixel = fLength > 0.0f ? static_cast<float>(m_nSamples) / fLength : 1.0f;
        Sample({0.0f, 0.0f}, m_vOnLine);
    }

    // How far the bars reach along vDirection (a unit vector across the line), in
    // pixels: the last offset whose profile still correlates with its neighbour's.
    float Reach(CScanPoint vDirection) const {
        std::vector<float> vProfile;
        for (int nOffset = 1;; ++nOffset) {
            const CScanPoint vShift{vDirection.x * static_cast<float>(nOffset), vDirection.y * static_cast<float>(nOffset)};
            const int nMaxLag = 1 + static_cast<int>(kMaxSlant * static_cast<float>(nOffset) * m_fSamplesPerPixel);
            if (!Sample(vShift, vProfile) || BestCorrelation(vProfile, nMaxLag) < kSameBars)
                return static_cast<float>(nOffset) - 0.5f;
        }
    }

private:
    // Below this, the correlation of two profiles no longer shows the same bars.
    static constexpr float kSameBars = 0.5f;
    // A symbol is 95 modules; fewer samples than that would miss its thin bars.
    static constexpr int kMinSamples = 95;
    // How far the bars may slide along the line per pixel across it: a bar a fifth
    // off square, well beyond what a reader takes.
    static constexpr float kMaxSlant = 0.2f;

    // The grey values along the line shifted by vShift, one a pixel; false when the
    // shifted line leaves the frame.
    bool Sample(CScanPoint vShift, std::vector<float>& vOut) const {
        vOut.clear();
        for (int i = 0; i < m_nSamples; ++i) {
            const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(m_nSamples);
            const float x = m_ptStart.x + (m_ptEnd.x - m_ptStart.x) * t + vShift.x;
            const float y = m_ptStart.y + (m_ptEnd.y - m_ptStart.y) * t + vShift.y;
            if (!(x >= 0.0f) || !(y >= 0.0f) || x >= static_cast<float>(m_nWidth) || y >= static_cast<float>(m_nHeight))
                return false;
            vOut.push_back(m_pFrame[static_cast<std::size_t>(y) * m_nWidth + static_cast<std::size_t>(x)]);
        }
        return true;
    }

    // The highest correlation of the profile with the scan line's, the one slid
    // against the other by up to nMaxLag samples either way.
    float BestCorrelation(const std::vector<float>& vProfile, int nMaxLag) const {
        float fBest = -1.0f;
        for (int nLag = -nMaxLag; nLag <= nMaxLag; ++nLag) fBest = std::max(fBest, Correlation(vProfile, nLag));
        return fBest;
    }

    // Pearson correlation of the overlap of the profile, slid by nLag samples, with
    // the scan line's; 0 when either part is flat or the overlap too short.
    float Correlation(const std::vector<float>& vProfile, int nLag) const {
        const int nCount = m_nSamples - std::abs(nLag);
        if (nCount < kMinSamples / 2) return 0.0f;
        const int nFromA = std::max(0, nLag), nFromB = std::max(0, -nLag);
        float fMeanA = 0.0f, fMeanB = 0.0f;
        for (int i = 0; i < nCount; ++i) {
            fMeanA += m_vOnLine[nFromA + i];
            fMeanB += vProfile[nFromB + i];
        }
        fMeanA /= static_cast<float>(nCount);
        fMeanB /= static_cast<float>(nCount);
        float fAB = 0.0f, fAA = 0.0f, fBB = 0.0f;
        for (int i = 0; i < nCount; ++i) {
            const float a = m_vOnLine[nFromA + i] - fMeanA, b = vProfile[nFromB + i] - fMeanB;
            fAB += a * b;
            fAA += a * a;
            fBB += b * b;
        }
        return fAA > 0.0f && fBB > 0.0f ? fAB / std::sqrt(fAA * fBB) : 0.0f;
    }

    const std::uint8_t* m_pFrame;
    int m_nWidth;
    int m_nHeight;
    CScanPoint m_ptStart;
    CScanPoint m_ptEnd;
    int m_nSamples = 0;
    float m_fSamplesPerPixel = 1.0f;
    std::vector<float> m_vOnLine;
};

}  // namespace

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

void CFrameScanner::LocateSymbol(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) const {
    result.m_bCorners = false;
    if (result.m_eFormat == EScanFormat::QR) DescribeQR(result);
    if (result.m_eFormat == EScanFormat::EAN13 || result.m_eFormat == EScanFormat::UPCA)
        DescribeEAN(pFrame, nWidth, nHeight, result);
}

void CFrameScanner::DescribeQR(CScanResult& result) const {
    const CQRCode& reader = m_readers.m_QRCode;
    // The mapping of the decoded symbol takes module coordinates, 0 to N across
    // the symbol, to frame pixels.
    const float N = static_cast<float>(reader.m_nDimension);
    const float fModules[4][2] = {{0.0f, 0.0f}, {N, 0.0f}, {N, N}, {0.0f, N}};
    for (int i = 0; i < 4; ++i) {
        const QRPoint pt = qr::MapPoint(reader.m_Mapping, fModules[i][0], fModules[i][1]);
        result.m_ptCorners[i] = {pt.x, pt.y};
    }
    result.m_bCorners = true;
    result.m_nVersion = reader.m_nVersion;
    result.m_cLevel = "LMQH"[reader.m_nECLevel & 3];
}

void CFrameScanner::DescribeEAN(const std::uint8_t* pFrame, int nWidth, int nHeight, CScanResult& result) const {
    float fEnds[4];
    if (!m_readers.m_DecoderEAN.FindCodeEnds(pFrame, fEnds)) return;
    const CScanPoint ptStart{fEnds[0], fEnds[1]}, ptEnd{fEnds[2], fEnds[3]};
    const float dx = ptEnd.x - ptStart.x, dy = ptEnd.y - ptStart.y;
    const float fLength = std::sqrt(dx * dx + dy * dy);
    if (!(fLength > 0.0f)) return;
    const CScanPoint vUp{dy / fLength, -dx / fLength};  // left of the reading direction
    const CBarProfile profile(pFrame, nWidth, nHeight, ptStart, ptEnd);
    const float fUp = profile.Reach(vUp), fDown = profile.Reach({-vUp.x, -vUp.y});
    result.m_ptCorners[0] = {ptStart.x + vUp.x * fUp, ptStart.y + vUp.y * fUp};
    result.m_ptCorners[1] = {ptEnd.x + vUp.x * fUp, ptEnd.y + vUp.y * fUp};
    result.m_ptCorners[2] = {ptEnd.x - vUp.x * fDown, ptEnd.y - vUp.y * fDown};
    result.m_ptCorners[3] = {ptStart.x - vUp.x * fDown, ptStart.y - vUp.y * fDown};
    result.m_bCorners = true;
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
