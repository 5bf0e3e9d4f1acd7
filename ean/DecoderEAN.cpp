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

// Larger frames are refused rather than given work buffers (about a byte per
// pixel). The same bound as the image files the tools accept.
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

// The order of attempts on one frame, after the localisation and the repeat gate.
// Each runs only when none before it gave a code and its gate holds; the first code
// ends the frame. Every attempt needs two lines that agree.
//  - The located region first: its three voting lines read as written; then, where
//    the middle line holds samples, the same lines read the framed way (each one
//    only where its runs could hold a symbol); then, where a voting line showed a
//    start guard behind a quiet zone, two extra lines between them.
//  - Then all of that once more on the region along the second direction
//    estimate, when it differs from the first and the cells that agree with it
//    hold most of the texture, as the cells of one bar field do (the region is
//    not found otherwise).
//  - Then the sweep: lines across the whole frame along its rows, columns and
//    diagonals, for codes the located region misses (small, off centre, curved, or
//    without the texture the cells look for).
//  - Last, for each region whose voting lines showed a start guard behind a quiet
//    zone, those lines and lines parallel to them read group by group, for a
//    folded or wrinkled pack whose module width changes too unevenly for any
//    symbol frame.
// When no attempt reads, the located region is put back, so that the repeat gate of
// the next frame compares with the same centre whatever was tried.
struct CDecoderEAN::CAttempt {
    EEANAttempt eAttempt;
    ERegion eRegion;
    bool (CDecoderEAN::*pfnGate)() const;  // nullptr: always
    bool (CDecoderEAN::*pfnRead)(const std::uint8_t* pFrame);
};

const CDecoderEAN::CAttempt CDecoderEAN::s_attempts[] = {
    {EEANAttempt::VotingLines, ERegion::Located, nullptr, &CDecoderEAN::DecodeRegion},
    {EEANAttempt::FramedReading, ERegion::Located, &CDecoderEAN::LinesSampled, &CDecoderEAN::ReadFramedVotingLines},
    {EEANAttempt::ExtraLines, ERegion::Located, &CDecoderEAN::QuietGuardSeen, &CDecoderEAN::ReadExtraLines},
    {EEANAttempt::SecondVotingLines, ERegion::DoubledAngles, nullptr, &CDecoderEAN::DecodeRegion},
    {EEANAttempt::SecondFramedReading, ERegion::DoubledAngles, &CDecoderEAN::LinesSampled,
     &CDecoderEAN::ReadFramedVotingLines},
    {EEANAttempt::SecondExtraLines, ERegion::DoubledAngles, &CDecoderEAN::QuietGuardSeen,
     &CDecoderEAN::ReadExtraLines},
    {EEANAttempt::Sweep, ERegion::WholeFrame, nullptr, &CDecoderEAN::SweepLines},
    {EEANAttempt::UnevenLines, ERegion::Located, &CDecoderEAN::QuietGuardSeenBefore, &CDecoderEAN::ReadUnevenVotingLines},
    {EEANAttempt::SecondUnevenLines, ERegion::DoubledAngles, &CDecoderEAN::QuietGuardSeenBefore, &CDecoderEAN::ReadUnevenVotingLines},
};

bool CDecoderEAN::Scan(const std::uint8_t* pFrame, int nWidth, int nHeight) {
    m_eLastAttempt = EEANAttempt::None;
    if (pFrame == nullptr || nWidth < kCellSize || nHeight < kCellSize) return false;
    if (nWidth > kMaxFrameSide || nHeight > kMaxFrameSide) return false;
    if (static_cast<long long>(nWidth) * nHeight > kMaxFramePixels) return false;

    if ((nWidth != m_nWidth || nHeight != m_nHeight) && !Allocate(nWidth, nHeight)) return false;
    ComputeGradients(pFrame);
    ScoreCells();
    SelectCells();
    LocateRegion();
    if (m_bRepeatGate && HeldStill()) return false;
    return ReadAttempts(pFrame);
}

bool CDecoderEAN::ReadAttempts(const std::uint8_t* pFrame) {
    m_eLastAttempt = EEANAttempt::None;
    for (bool& bSeen : m_bQuietGuardIn) bSeen = false;
    const CRegion located = SaveRegion();
    m_eRegion = ERegion::Located;
    m_Lines = CRegionLines();
    bool bRegionFound = true;
    bool bEntered = true;
    for (const CAttempt& attempt : s_attempts) {
        // A region is entered (and, along the second direction, found) only once
        // an attempt in it passes its gate.
        if (attempt.eRegion != m_eRegion) {
            m_eRegion = attempt.eRegion;
            m_Lines = CRegionLines();
            bRegionFound = true;
            bEntered = false;
        }
        if (!bRegionFound) continue;
        if (attempt.pfnGate != nullptr && !(this->*attempt.pfnGate)()) continue;
        if (!bEntered) {
            bEntered = true;
            bRegionFound = EnterRegion(attempt.eRegion, pFrame, located);
            if (!bRegionFound) continue;
        }
        if ((this->*attempt.pfnRead)(pFrame)) {
            m_eLastAttempt = attempt.eAttempt;
            return true;
        }
    }
    RestoreRegion(located);
    return false;
}

// Moves to the lines of another region; false when it cannot be found.
bool CDecoderEAN::EnterRegion(ERegion eRegion, const std::uint8_t* pFrame, const CRegion& located) {
    m_eRegion = eRegion;
    m_Lines = CRegionLines();
    switch (eRegion) {
        case ERegion::Located: RestoreRegion(located); return true;
        case ERegion::DoubledAngles: return RelocateByDoubledAngles(pFrame);
        case ERegion::WholeFrame: return true;
    }
    return false;
}

CDecoderEAN::CRegion CDecoderEAN::SaveRegion() const {
    return {m_fAngle, m_nCenterX, m_nCenterY, m_nExtentPos, m_nExtentNeg};
}

void CDecoderEAN::RestoreRegion(const CRegion& region) {
    m_fAngle = region.fAngle;
    m_nCenterX = region.nCenterX;
    m_nCenterY = region.nCenterY;
    m_nExtentPos = region.nExtentPos;
    m_nExtentNeg = region.nExtentNeg;
}

const char* EANAttemptName(EEANAttempt eAttempt) {
    switch (eAttempt) {
        case EEANAttempt::None: break;
        case EEANAttempt::VotingLines: return "voting lines";
        case EEANAttempt::FramedReading: return "framed reading";
        case EEANAttempt::ExtraLines: return "extra lines";
        case EEANAttempt::SecondVotingLines: return "second direction: voting lines";
        case EEANAttempt::SecondFramedReading: return "second direction: framed reading";
        case EEANAttempt::SecondExtraLines: return "second direction: extra lines";
        case EEANAttempt::Sweep: return "sweep";
        case EEANAttempt::UnevenLines: return "uneven lines";
        case EEANAttempt::SecondUnevenLines: return "second direction: uneven lines";
    }
    return "none";
}

bool CDecoderEAN::SweepLines(const std::uint8_t* pFrame) {
    return ean::SweepFrame(pFrame, m_nWidth, m_nHeight, m_Code, m_SweepBuffers);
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
    const std::size_t nCellsX = static_cast<std::size_t>(nWidth / kCellSize);
    const std::size_t nCellsY = static_cast<std::size_t>(nHeight / kCellSize);
    const std::size_t nCells = nCellsX * nCellsY;
    m_pGradX.reset(new (std::nothrow) std::int16_t[nCellsY * static_cast<std::size_t>(nWidth)]());
    m_pGradY.reset(new (std::nothrow) std::int16_t[nCellsX * static_cast<std::size_t>(nHeight)]());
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
