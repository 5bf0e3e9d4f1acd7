#include "ean/DecoderEAN.h"

#include "base/Assert.h"

#include <cstdio>
#include <new>

namespace {

// Side of a localisation cell in pixels: a frame smaller than one cell has nothing
// to score.
constexpr int kCellSize = 8;

// The scan lines step a single-precision coordinate by a tenth of a pixel; up to
// this side the step stays well above the float resolution, so every line ends.
constexpr int kMaxFrameSide = 16384;

// The work buffers take eight bytes per pixel; larger frames are refused rather
// than allocated. The same bound as the image files the tools accept.
constexpr long long kMaxFramePixels = 64LL * 1024 * 1024;

// A code counts as held still while its centre moves less than the bars' reach from
// the centre line, but never by less than this many pixels.
constexpr int kMaxGateRadius = 50;

// The first digit of the code is 0 when left has at most six digits: that is the
// UPC-A form, shown as 6 + 6 digits.
constexpr std::int32_t kLargestUPCLeft = 999999;

}  // namespace

bool IsUPCA(const EANCode& code) { return code.left <= kLargestUPCLeft; }

void FormatEANText(const EANCode& code, char16_t (&szText)[kEANTextLength]) {
    char szNarrow[32];
    const char* pszFormat = IsUPCA(code) ? "%06d %06d" : "%07d %06d";
    int nLength = std::snprintf(szNarrow, sizeof szNarrow, pszFormat, static_cast<int>(code.left),
                                static_cast<int>(code.right));
    if (nLength < 0) nLength = 0;
    if (nLength > kEANTextLength - 1) nLength = kEANTextLength - 1;
    for (int i = 0; i < nLength; ++i) szText[i] = static_cast<char16_t>(szNarrow[i]);
    szText[nLength] = u'\0';
}

bool CDecoderEAN::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight) {
    if (pFrame == nullptr || nWidth < kCellSize || nHeight < kCellSize) return false;
    if (nWidth > kMaxFrameSide || nHeight > kMaxFrameSide) return false;
    if (static_cast<long long>(nWidth) * nHeight > kMaxFramePixels) return false;

    if ((nWidth != m_nWidth || nHeight != m_nHeight) && !Allocate(nWidth, nHeight)) return false;
    ComputeGradients(pFrame);
    ScoreCells();
    SelectCells();
    LocateRegion();
    if (m_bRepeatGate && HeldStill()) return false;
    if (DecodeRegion(pFrame)) return true;
    return RetryRegion(pFrame);
}

// The first region gave no code: read again along a second direction estimate.
// When that fails as well, the first region is put back, so that the repeat gate
// of the next frame compares with the same centre as without the retry.
bool CDecoderEAN::RetryRegion(const std::uint8_t* pFrame) {
    const float fAngle = m_fAngle;
    const std::int32_t nCenterX = m_nCenterX;
    const std::int32_t nCenterY = m_nCenterY;
    const std::int32_t nExtentPos = m_nExtentPos;
    const std::int32_t nExtentNeg = m_nExtentNeg;
    if (!RelocateByDoubledAngles()) return false;
    if (DecodeRegion(pFrame)) return true;
    m_fAngle = fAngle;
    m_nCenterX = nCenterX;
    m_nCenterY = nCenterY;
    m_nExtentPos = nExtentPos;
    m_nExtentNeg = nExtentNeg;
    return false;
}

// The repeat gate. A region that moved further than its own reach (or appeared, or
// vanished) is a new sighting: the held code is forgotten. Otherwise a held code
// means the barcode in view was reported already.
bool CDecoderEAN::HeldStill() {
    long long nRadius = m_nExtentPos < 0 ? -static_cast<long long>(m_nExtentPos) : m_nExtentPos;
    long long nNeg = m_nExtentNeg < 0 ? -static_cast<long long>(m_nExtentNeg) : m_nExtentNeg;
    if (nNeg > nRadius) nRadius = nNeg;
    if (nRadius >= kMaxGateRadius) nRadius = kMaxGateRadius;
    long long nDX = static_cast<long long>(m_nCenterX) - m_nPrevCenterX;
    long long nDY = static_cast<long long>(m_nCenterY) - m_nPrevCenterY;
    if (nDX * nDX + nDY * nDY > nRadius * nRadius) {
        m_Code = EANCode{};
        return false;
    }
    return m_Code.left != 0 && m_Code.right != 0;
}

bool CDecoderEAN::Allocate(int nWidth, int nHeight) {
    m_pGradX.reset();
    m_pGradY.reset();
    m_pColumnScore.reset();
    m_pRowScore.reset();
    m_pCellAngle.reset();
    m_nWidth = m_nHeight = m_nCellsX = m_nCellsY = 0;

    // Zero-filled: the gradient borders are never written afterwards. A frame too
    // big for the memory at hand is refused, and the next frame tries again.
    const std::size_t nPixels = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    const std::size_t nCells =
        static_cast<std::size_t>(nWidth / kCellSize) * static_cast<std::size_t>(nHeight / kCellSize);
    m_pGradX.reset(new (std::nothrow) std::int32_t[nPixels]());
    m_pGradY.reset(new (std::nothrow) std::int32_t[nPixels]());
    m_pColumnScore.reset(new (std::nothrow) std::int32_t[nCells]());
    m_pRowScore.reset(new (std::nothrow) std::int32_t[nCells]());
    m_pCellAngle.reset(new (std::nothrow) float[nCells]());
    if (!m_pGradX || !m_pGradY || !m_pColumnScore || !m_pRowScore || !m_pCellAngle) {
        m_pGradX.reset();
        m_pGradY.reset();
        m_pColumnScore.reset();
        m_pRowScore.reset();
        m_pCellAngle.reset();
        return false;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nCellsX = nWidth / kCellSize;
    m_nCellsY = nHeight / kCellSize;
    return true;
}

void CDecoderEAN::ReportResult() {
    ASSERT(m_Code.left && m_Code.right);
    char16_t szText[kEANTextLength];
    FormatEANText(m_Code, szText);
    // The reader is core and cannot reach the history or the main window: the
    // recognition worker's sink passes the text on to the content hand-off. Without
    // a sink the result goes nowhere.
    if (m_pResultSink != nullptr) m_pResultSink->HandleEANText(szText);
}
