// Finder pattern search: single columns from the middle outward, the 1:1:3:1:1
// run test vertically and horizontally, and contour confirmation of the centre
// square and the outer ring.

#include <bit>
#include <utility>
#include <vector>

#include "base/Assert.h"
#include "qr/Contour.h"
#include "qr/LocateSteps.h"
#include "qr/QRCode.h"

namespace {

// Runs of a finder pattern across its centre, in modules.
constexpr int s_nFinderRuns[5] = {1, 1, 3, 1, 1};
constexpr int kFinderModules = 7;
// A run may be off its ideal share of the span by one module.
constexpr int kRatioTolerance = 1;
// The two contours of a true pattern are concentric: their centroids may lie at
// most one module (a seventh of the pattern width) apart.
constexpr float kCentroidTolerance = 0.142857f;

// Bounds on the work of one Locate, whatever the image holds. A real frame shows a
// handful of patterns; a hostile or noisy one could otherwise offer a candidate on
// every row of every column. The data modules of a large symbol in a 1280 x 960
// frame pass the run test many thousands of times before all three corners are
// seen, and the limits leave room for that.
constexpr std::size_t kMaxPatterns = 64;
constexpr int kMaxCandidates = 65536;     // windows that pass the vertical run test
constexpr int kMaxConfirmations = 16384;  // candidates that reach the contour traces

// The outer ring's bounding box spans the runs that found it, less a pixel or
// two; a ring of some other size belongs to a different structure (an alignment
// pattern inside a wider run of data modules, say).
constexpr float kMinSizeAgreement = 0.6f;
constexpr float kMaxSizeAgreement = 1.5f;

bool RingNotTooLarge(float fExtent, int nRun) { return fExtent / static_cast<float>(nRun) <= kMaxSizeAgreement; }

bool SizesAgree(QRPoint ptBox, int nRunWidth, int nRunHeight) {
    float fw = ptBox.x / static_cast<float>(nRunWidth), fh = ptBox.y / static_cast<float>(nRunHeight);
    return fw >= kMinSizeAgreement && RingNotTooLarge(ptBox.x, nRunWidth) && fh >= kMinSizeAgreement &&
           RingNotTooLarge(ptBox.y, nRunHeight);
}

// Horizontal against vertical span of a candidate: a slanted view stretches one
// by far less than this.
constexpr int kMaxSpanRatio = 2;
// Share of the pattern's span that its centre square may fill: 3 of 7 modules
// ideally, more under blur and slant, never nearly all of it.
constexpr float kMaxCentreShare = 0.8f;

bool CentreNotTooLarge(float fExtent, int nSpan) { return !(fExtent > kMaxCentreShare * static_cast<float>(nSpan)); }

// The largest extent in whole pixels that a rule on a contour's box lets pass (the
// rules pass everything up to some size): a trace that spreads further can stop
// there, since its box is bound to fail the rule.
template <typename FRule>
int LargestPassing(float fGuess, FRule passes) {
    int n = fGuess > 0.0f ? static_cast<int>(fGuess) : 0;
    while (n > 0 && !passes(static_cast<float>(n))) --n;
    while (passes(static_cast<float>(n + 1))) ++n;
    return n;
}

// Longest outer ring boundary traced, in multiples of the candidate's two spans,
// plus a few pixels for tiny patterns.
constexpr int kMaxRingPerimeter = 3;
constexpr int kRingPerimeterSlack = 16;

// The top bit of every byte that is not 0, and nothing else.
std::uint64_t NonZeroBytes(std::uint64_t nPixels) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    return (((nPixels & kLow7) + kLow7) | nPixels) & kHigh;
}

// Whether six edges bound five runs in the finder's proportions: v = (run * 7) /
// span, truncated, must lie within the tolerance of the ideal run t, t - 1 <= v <=
// t + 1, that is (t - 1) * span <= 7 * run < (t + 2) * span. The centre run is
// tried first: it is the one that most windows fail. The other four are judged
// together, without a branch for each.
inline bool RunsFit(const int* pEdges) {
    const int nSpan = pEdges[5] - pEdges[0];
    if (nSpan <= 0) return false;
    auto runFits = [&](int k) {
        const int nRun7 = (pEdges[k + 1] - pEdges[k]) * kFinderModules;
        const int t = s_nFinderRuns[k];
        return (nRun7 >= (t - kRatioTolerance) * nSpan) & (nRun7 < (t + kRatioTolerance + 1) * nSpan);
    };
    if (!runFits(2)) return false;
    return runFits(0) & runFits(1) & runFits(3) & runFits(4);
}

constexpr int kLeft = -1;
constexpr int kMaxChangesPerWalk = 8;
constexpr int kRight = 1;

}  // namespace

namespace qr {

bool CheckRatios(const int* pEdges, int nCount) { return nCount == 6 && RunsFit(pEdges); }

int FindRunEdges(const CImageView::CLine& row, int x, int nDirection, int nCount, int* pEdges) {
    if (x < 0 || x >= row.nLength || nCount <= 0) return 0;
    const std::uint8_t* p = row.pFirst;
    int nFound = 0;
    // A change lies between two neighbouring pixels that differ, so the XOR of eight
    // pixels with the eight next to them shows every change of a block at once, and
    // the walk takes them lowest first (rightward) or highest first (leftward).
    if (nDirection > 0) {
        int i = x;  // the block holds the changes at i + 1 .. i + 8
        for (; i + 9 <= row.nLength; i += 8) {
            std::uint64_t nChanges = NonZeroBytes(qr::LoadPixels(p + i) ^ qr::LoadPixels(p + i + 1));
            while (nChanges != 0) {
                pEdges[nFound++] = i + 1 + std::countr_zero(nChanges) / 8;
                if (nFound == nCount) return nFound;
                nChanges &= nChanges - 1;
            }
        }
        for (++i; i < row.nLength; ++i) {
            if (p[i] == p[i - 1]) continue;
            pEdges[nFound++] = i;
            if (nFound == nCount) break;
        }
    } else {
        int i = x;  // the block holds the changes at i - 8 .. i - 1
        for (; i - 8 >= 0; i -= 8) {
            std::uint64_t nChanges = NonZeroBytes(qr::LoadPixels(p + i - 8) ^ qr::LoadPixels(p + i - 7));
            while (nChanges != 0) {
                const int nTop = 63 - std::countl_zero(nChanges);
                pEdges[nFound++] = i - 8 + nTop / 8;
                if (nFound == nCount) return nFound;
                nChanges &= ~(std::uint64_t{1} << nTop);
            }
        }
        for (--i; i >= 0; --i) {
            if (p[i] == p[i + 1]) continue;
            pEdges[nFound++] = i;
            if (nFound == nCount) break;
        }
    }
    return nFound;
}

}  // namespace qr

bool CQRCode::Locate() {
    if (m_pImgBinarized == nullptr) return false;
    m_nState = QRS_NO_PATTERNS;
    m_nCandidates = 0;
    m_nConfirmations = 0;
    m_nColumnCounter = 0;
    m_Patterns.clear();
    return LocateNext();
}

bool CQRCode::LocateNext() {
    // Patterns left from an earlier triple of this frame may form the next one
    // before any further column is scanned.
    bool bLocated = TryTriples();
    while (!bLocated && FindFinderPatterns(m_nColumnCounter, m_Patterns)) {
        if (m_nState != QRS_LOCATED) m_nState = QRS_PATTERNS_ONLY;
        // Patterns of one symbol have similar sizes, so after this stable sort they
        // stand next to each other, largest first.
        m_Patterns.sort([](const CFinderPattern& a, const CFinderPattern& b) {
            return qr::RectDiagonalGreater(a.m_rcBounds, b.m_rcBounds);
        });
        bLocated = TryTriples();
    }
    Trace("%d finder pattern(s) discovered", static_cast<int>(m_Patterns.size()));
    Trace(bLocated ? "QR code found" : "QR code NOT found");
    return bLocated;
}

bool CQRCode::TryTriples() {
    while (m_Patterns.size() >= 3) {
        if (!SelectTriple(m_Patterns)) return false;
        if (DetermineVersion()) {
            m_nState = QRS_LOCATED;
            return true;
        }
    }
    return false;
}

bool CQRCode::FindFinderPatterns(std::uint32_t& nCounter, CPatternList& patterns) {
    const std::uint32_t nLast = static_cast<std::uint32_t>(m_nWidth);
    if (nCounter == 0) StartSearch();
    while (nCounter <= nLast) {
        if (SearchExhausted(patterns)) {
            m_bSearchDone = true;
            return false;
        }
        long long nHalf = m_nWidth / 2;
        long long nStep = (static_cast<long long>(nCounter) + 1) / 2;
        long long x = (nCounter % 2 == 1) ? nHalf + nStep : nHalf - nStep;
        ++nCounter;
        if (x < 0 || x >= m_nWidth) continue;
        if (ScanColumn(static_cast<int>(x), patterns)) return true;
    }
    m_bSearchDone = true;
    return false;
}

void CQRCode::StartSearch() {
    // A search from the first column reads the binary image as it is now, and
    // nothing remembered from an earlier image holds for it.
    m_Columns.Reset(Binary());
    m_ContourMemo.Reset();
    m_vFramePatterns.clear();
    m_vNearMisses.clear();
    m_bPatternsHidden = false;
    m_bSearchDone = false;
    m_vRowEdges.resize(2 * static_cast<std::size_t>(m_nHeight > 0 ? m_nHeight : 0));
    if (++m_nRowStamp == 0) {
        // After a wrap-around old stamps could match again: forget them all.
        for (CRowEdges& row : m_vRowEdges) row.nStamp = 0;
        m_nRowStamp = 1;
    }
}

bool CQRCode::SearchExhausted(const CPatternList& patterns) const {
    return patterns.size() >= kMaxPatterns || m_nCandidates >= kMaxCandidates ||
           m_nConfirmations >= kMaxConfirmations;
}

bool CQRCode::ScanColumn(int x, CPatternList& patterns) {
    // Room for a change at every row.
    if (m_vTransitions.size() < static_cast<std::size_t>(m_nHeight)) m_vTransitions.resize(static_cast<std::size_t>(m_nHeight));
    const int* pTransitions = m_vTransitions.data();
    const int nCount = m_Columns.ColourChanges(x, m_vTransitions.data());
    bool bAdded = false;
    for (int i = 0; i + 6 <= nCount; ++i) {
        if (!RunsFit(&pTransitions[i])) continue;
        if (SearchExhausted(patterns)) break;
        if (ConfirmCandidate(x, &pTransitions[i], patterns)) bAdded = true;
    }
    return bAdded;
}

bool CQRCode::ConfirmCandidate(int x, const int* pVertical, CPatternList& patterns) {
    const int* t = pVertical;
    int y = (t[2] + t[3]) / 2;
    // The pattern's polarity is the colour of its centre, where the scan point lies.
    const std::uint8_t bInverted = Binary().At(x, y) != qr::kDarkPixel ? 1 : 0;
    // Patterns of the other polarity do not hide a candidate in the second
    // chances: a light ring around a dark finder can pass for a pattern of its own.
    auto hides = [&](const CFinderPattern& known, int px, int py) {
        return (!m_bSeparatePolarities || known.m_bInverted == bInverted) && qr::RectHoldsPixel(known.m_rcBounds, px, py);
    };
    for (const CFinderPattern& pattern : patterns) {
        if (hides(pattern, x, y)) {
            // What the written search leaves out here, the second chances' own search finds.
            if (pattern.m_bInverted != bInverted) m_bPatternsHidden = true;
            return false;
        }
    }
    ++m_nCandidates;
    int h[6];
    if (!HorizontalEdges(x, y, t, h)) return false;
    ++m_nConfirmations;
    // The two contours are kept from candidate to candidate, so their point lists
    // are not allocated anew for every trace.
    CContour& inner = m_ContourInner;
    CContour& outer = m_ContourOuter;
    if (!TraceRings(h, t, y, inner, outer)) {
        NoteNearMiss(h, t, bInverted);
        return false;
    }

    // The scan point may lie outside a known pattern's rectangle while its traces
    // still find that same pattern (a wide run structure around a small one): a
    // centre that falls inside a known pattern is that pattern again.
    int nCentreX = qr::RoundPixel(inner.m_ptCentroid.x), nCentreY = qr::RoundPixel(inner.m_ptCentroid.y);
    for (const CFinderPattern& known : patterns) {
        if (hides(known, nCentreX, nCentreY)) {
            if (known.m_bInverted != bInverted) m_bPatternsHidden = true;
            return false;
        }
    }

    CFinderPattern pattern;
    pattern.m_rcBounds = qr::RectCentreOn(outer.m_rcBounds, inner.m_ptCentroid);
    int cx = (h[2] + h[3]) / 2;
    pattern.m_bInverted = Binary().At(cx, y) != qr::kDarkPixel ? 1 : 0;
    patterns.push_back(pattern);
    m_vFramePatterns.push_back(pattern);
    return true;
}

void CQRCode::NoteNearMiss(const int* h, const int* t, std::uint8_t bInverted) {
    // Runs in the finder's proportions both ways that only the contour checks
    // refused: blur can close a pattern's light ring, which the traces need.
    if (m_vNearMisses.size() >= kMaxNearMisses) return;
    CFinderPattern miss;
    miss.m_rcBounds = {static_cast<float>(h[0]), static_cast<float>(t[0]), static_cast<float>(h[5]),
                       static_cast<float>(t[5])};
    // One look-alike is met again in the next columns: within a module of one
    // already noted, it is that one.
    const QRPoint ptCentre = qr::RectCentre(miss.m_rcBounds);
    const float fModule = static_cast<float>(h[5] - h[0]) / 7.0f;
    for (const CFinderPattern& known : m_vNearMisses) {
        if (qr::VectorLength(qr::RectCentre(known.m_rcBounds) - ptCentre) <= fModule) return;
    }
    miss.m_bInverted = bInverted;
    m_vNearMisses.push_back(miss);
}

bool CQRCode::HorizontalEdges(int x, int y, const int* t, int h[6]) {
    // Edges left of the column, outermost first, then right of it, innermost first:
    // the first three colour changes each way, found in one walk per side. Every
    // position of the same run of the row gives the same walks, so they are made
    // once per run and remembered for the candidates of the next columns. The scan
    // alternates between the two halves of the frame, so each half keeps its own.
    if (y < 0 || y >= m_nHeight || 2 * static_cast<std::size_t>(y) + 1 >= m_vRowEdges.size()) return false;
    const std::size_t nSide = x < m_nWidth / 2 ? 0 : 1;
    CRowEdges& row = m_vRowEdges[2 * static_cast<std::size_t>(y) + nSide];
    if (!(row.nStamp == m_nRowStamp && row.nFirst <= x && x <= row.nLast)) FindRowRun(x, y, row);
    if (!row.bBounded) return false;
    // Through its centre a finder pattern spans about as far across as down, at
    // any rotation; a far wider or taller structure is not one and is not traced.
    // The same holds for the centre square's run alone, which is known first.
    const int cw = row.h[3] - row.h[2];
    const int ch = t[3] - t[2];
    if (cw > kMaxSpanRatio * ch || ch > kMaxSpanRatio * cw) return false;
    if (!row.bComplete) CompleteRowEdges(y, row);
    if (!row.bPattern) return false;
    for (int i = 0; i < 6; ++i) h[i] = row.h[i];
    const int pw = h[5] - h[0];
    const int ph = t[5] - t[0];
    return pw <= kMaxSpanRatio * ph && ph <= kMaxSpanRatio * pw;
}

bool CQRCode::TraceRings(const int* h, const int* t, int y, CContour& inner, CContour& outer) {
    const int pw = h[5] - h[0];
    const int ph = t[5] - t[0];
    QRRect rcInner = qr::ClampRect({static_cast<float>(h[0] + 1), static_cast<float>(t[0] + 1),
                                    static_cast<float>(h[5]), static_cast<float>(t[5])},
                                   m_nWidth, m_nHeight);
    // The centre square spans three of the pattern's seven modules. One that fills
    // nearly the whole pattern is a solid blob, and the costly ring trace is spared;
    // its trace ends as soon as it spreads that far.
    CTraceLimits innerLimits;
    innerLimits.bKeepPoints = false;
    innerLimits.nMaxWidth = LargestPassing(kMaxCentreShare * static_cast<float>(pw),
                                           [&](float f) { return CentreNotTooLarge(f, pw); });
    innerLimits.nMaxHeight = LargestPassing(kMaxCentreShare * static_cast<float>(ph),
                                            [&](float f) { return CentreNotTooLarge(f, ph); });
    if (!inner.TraceFromSeed(m_pImgBinarized, m_nWidth, m_nHeight, h[2] + 1, y, rcInner, innerLimits, &m_ContourMemo))
        return false;
    QRPoint ptInner = qr::RectSize(inner.m_rcBounds);
    if (!CentreNotTooLarge(ptInner.x, pw) || !CentreNotTooLarge(ptInner.y, ph)) return false;

    // The outer ring's window reaches one pattern size beyond the pattern on every
    // side. The ring's outer boundary runs about 2 (pw + ph) pixels, less when
    // slanted; a boundary far longer belongs to a blob of data modules, not to a ring.
    // A ring wider or higher than its runs allow fails below, and so does one whose
    // box leaves out the centre square's, so its trace ends as soon as the two
    // together spread too far.
    QRRect rcOuter = qr::ClampRect({static_cast<float>(h[0] - pw), static_cast<float>(t[0] - ph),
                                    static_cast<float>(h[5] + pw), static_cast<float>(t[5] + ph)},
                                   m_nWidth, m_nHeight);
    CTraceLimits outerLimits;
    outerLimits.bKeepPoints = false;
    outerLimits.nMaxPoints = kMaxRingPerimeter * (pw + ph) + kRingPerimeterSlack;
    outerLimits.nMaxWidth = LargestPassing(kMaxSizeAgreement * static_cast<float>(pw),
                                           [&](float f) { return RingNotTooLarge(f, pw); });
    outerLimits.nMaxHeight = LargestPassing(kMaxSizeAgreement * static_cast<float>(ph),
                                            [&](float f) { return RingNotTooLarge(f, ph); });
    outerLimits.nCoverLeft = static_cast<int>(inner.m_rcBounds.left);
    outerLimits.nCoverTop = static_cast<int>(inner.m_rcBounds.top);
    outerLimits.nCoverRight = static_cast<int>(inner.m_rcBounds.right);
    outerLimits.nCoverBottom = static_cast<int>(inner.m_rcBounds.bottom);
    if (!outer.TraceFromSeed(m_pImgBinarized, m_nWidth, m_nHeight, h[0] + 1, y, rcOuter, outerLimits, &m_ContourMemo))
        return false;

    // Both traces leave their centroids and boxes.
    float fOffset = qr::VectorLength(outer.m_ptCentroid - inner.m_ptCentroid);
    if (fOffset > static_cast<float>(pw) * kCentroidTolerance) return false;
    if (!qr::RectContains(outer.m_rcBounds, inner.m_rcBounds)) return false;
    return SizesAgree(qr::RectSize(outer.m_rcBounds), pw, ph);
}

void CQRCode::FindRowRun(int x, int y, CRowEdges& row) const {
    const qr::CImageView::CLine line = Binary().Row(y);
    int nLeft = 0, nRight = 0;
    const int nLeftFound = qr::FindRunEdges(line, x, kLeft, 1, &nLeft);
    const int nRightFound = qr::FindRunEdges(line, x, kRight, 1, &nRight);
    row.nStamp = m_nRowStamp;
    row.nFirst = nLeftFound > 0 ? nLeft + 1 : 0;
    row.nLast = nRightFound > 0 ? nRight - 1 : line.nLength - 1;
    row.bBounded = nLeftFound > 0 && nRightFound > 0;
    row.bComplete = false;
    row.bPattern = false;
    for (int& nEdge : row.h) nEdge = 0;
    row.h[2] = row.bBounded ? nLeft : 0;
    row.h[3] = row.bBounded ? nRight : 0;
}

void CQRCode::CompleteRowEdges(int y, CRowEdges& row) const {
    // The walks go on from the run's ends: the changes beyond a change are those the
    // walk from the run would meet after it.
    const qr::CImageView::CLine line = Binary().Row(y);
    int nLeft[2], nRight[2];
    const int nLeftFound = qr::FindRunEdges(line, row.h[2], kLeft, 2, nLeft);
    const int nRightFound = qr::FindRunEdges(line, row.h[3], kRight, 2, nRight);
    const int h[6] = {nLeft[1], nLeft[0], row.h[2], row.h[3], nRight[0], nRight[1]};
    row.bComplete = true;
    row.bPattern = nLeftFound == 2 && nRightFound == 2 && qr::CheckRatios(h, 6);
    // The run's own ends stay for the next candidates of the run.
    for (int i : {0, 1, 4, 5}) row.h[i] = row.bPattern ? h[i] : 0;
}

bool CQRCode::FindColourChange(int x, int y, int nDirection, int nToSkip, int* pResult) const {
    ASSERT(nToSkip >= 0);
    if (nToSkip < 0) return false;
    int nEdges[kMaxChangesPerWalk];
    if (nToSkip >= kMaxChangesPerWalk || !FindColourChanges(x, y, nDirection, nToSkip + 1, nEdges)) return false;
    *pResult = nEdges[nToSkip];
    return true;
}

bool CQRCode::FindColourChanges(int x, int y, int nDirection, int nCount, int* pEdges) const {
    ASSERT(m_pImgBinarized);
    return qr::FindRunEdges(Binary().Row(y), x, nDirection, nCount, pEdges) == nCount;
}
