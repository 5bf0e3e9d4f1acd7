// Finder pattern search: single columns from the middle outward, the 1:1:3:1:1
// run test vertically and horizontally, and contour confirmation of the centre
// square and the outer ring.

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

bool SizesAgree(QRPoint ptBox, int nRunWidth, int nRunHeight) {
    float fw = ptBox.x / static_cast<float>(nRunWidth), fh = ptBox.y / static_cast<float>(nRunHeight);
    return fw >= kMinSizeAgreement && fw <= kMaxSizeAgreement && fh >= kMinSizeAgreement && fh <= kMaxSizeAgreement;
}

// Horizontal against vertical span of a candidate: a slanted view stretches one
// by far less than this.
constexpr int kMaxSpanRatio = 2;
// Share of the pattern's span that its centre square may fill: 3 of 7 modules
// ideally, more under blur and slant, never nearly all of it.
constexpr float kMaxCentreShare = 0.8f;

// Longest outer ring boundary traced, in multiples of the candidate's two spans,
// plus a few pixels for tiny patterns.
constexpr int kMaxRingPerimeter = 3;
constexpr int kRingPerimeterSlack = 16;

constexpr int kLeft = -1;
constexpr int kMaxChangesPerWalk = 8;
constexpr int kRight = 1;

}  // namespace

namespace qr {

bool CheckRatios(const int* pEdges, int nCount) {
    if (nCount != 6) return false;
    int nSpan = pEdges[5] - pEdges[0];
    if (nSpan <= 0) return false;
    // v = (run * 7) / span, truncated, must lie within the tolerance of the ideal
    // run t: t - 1 <= v <= t + 1, that is (t - 1) * span <= 7 * run < (t + 2) * span.
    for (int k = 0; k < 5; ++k) {
        int nRun7 = (pEdges[k + 1] - pEdges[k]) * kFinderModules;
        int t = s_nFinderRuns[k];
        if (nRun7 < (t - kRatioTolerance) * nSpan || nRun7 >= (t + kRatioTolerance + 1) * nSpan) return false;
    }
    return true;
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
    while (nCounter <= nLast) {
        if (SearchExhausted(patterns)) return false;
        long long nHalf = m_nWidth / 2;
        long long nStep = (static_cast<long long>(nCounter) + 1) / 2;
        long long x = (nCounter % 2 == 1) ? nHalf + nStep : nHalf - nStep;
        ++nCounter;
        if (x < 0 || x >= m_nWidth) continue;
        if (ScanColumn(static_cast<int>(x), patterns)) return true;
    }
    return false;
}

bool CQRCode::SearchExhausted(const CPatternList& patterns) const {
    return patterns.size() >= kMaxPatterns || m_nCandidates >= kMaxCandidates ||
           m_nConfirmations >= kMaxConfirmations;
}

bool CQRCode::ScanColumn(int x, CPatternList& patterns) {
    std::vector<int>& vTransitions = m_vTransitions;
    vTransitions.clear();
    vTransitions.reserve(static_cast<std::size_t>(m_nHeight));
    const qr::CImageView::CLine column = Binary().Column(x);
    if (column.nLength == 0) return false;
    std::uint8_t nPrevious = column[0];
    for (int y = 1; y < column.nLength; ++y) {
        std::uint8_t nPixel = column[y];
        if (nPixel != nPrevious) vTransitions.push_back(y);
        nPrevious = nPixel;
    }
    bool bAdded = false;
    int nCount = static_cast<int>(vTransitions.size());
    for (int i = 0; i + 6 <= nCount; ++i) {
        if (!qr::CheckRatios(&vTransitions[i], 6)) continue;
        if (SearchExhausted(patterns)) break;
        if (ConfirmCandidate(x, &vTransitions[i], patterns)) bAdded = true;
    }
    return bAdded;
}

bool CQRCode::ConfirmCandidate(int x, const int* pVertical, CPatternList& patterns) {
    const int* t = pVertical;
    int y = (t[2] + t[3]) / 2;
    for (const CFinderPattern& pattern : patterns) {
        if (qr::RectHoldsPixel(pattern.m_rcBounds, x, y)) return false;
    }
    ++m_nCandidates;
    int h[6];
    if (!HorizontalEdges(x, y, t, h)) return false;
    ++m_nConfirmations;
    // The two contours are kept from candidate to candidate, so their point lists
    // are not allocated anew for every trace.
    CContour& inner = m_ContourInner;
    CContour& outer = m_ContourOuter;
    if (!TraceRings(h, t, y, inner, outer)) return false;

    // The scan point may lie outside a known pattern's rectangle while its traces
    // still find that same pattern (a wide run structure around a small one): a
    // centre that falls inside a known pattern is that pattern again.
    int nCentreX = qr::RoundPixel(inner.m_ptCentroid.x), nCentreY = qr::RoundPixel(inner.m_ptCentroid.y);
    for (const CFinderPattern& known : patterns) {
        if (qr::RectHoldsPixel(known.m_rcBounds, nCentreX, nCentreY)) return false;
    }

    CFinderPattern pattern;
    pattern.m_rcBounds = qr::RectCentreOn(outer.m_rcBounds, inner.m_ptCentroid);
    int cx = (h[2] + h[3]) / 2;
    pattern.m_bInverted = Binary().At(cx, y) != qr::kDarkPixel ? 1 : 0;
    patterns.push_back(pattern);
    return true;
}

bool CQRCode::HorizontalEdges(int x, int y, const int* t, int h[6]) const {
    // Edges left of the column, outermost first, then right of it, innermost first:
    // the first three colour changes each way, found in one walk per side.
    if (!FindColourChanges(x, y, kLeft, 3, h) || !FindColourChanges(x, y, kRight, 3, h + 3)) return false;
    std::swap(h[0], h[2]);
    if (!qr::CheckRatios(h, 6)) return false;
    // Through its centre a finder pattern spans about as far across as down, at
    // any rotation; a far wider or taller structure is not one and is not traced.
    int pw = h[5] - h[0];
    int ph = t[5] - t[0];
    if (pw > kMaxSpanRatio * ph || ph > kMaxSpanRatio * pw) return false;
    // The same holds for the centre square's run alone.
    int cw = h[3] - h[2];
    int ch = t[3] - t[2];
    return cw <= kMaxSpanRatio * ch && ch <= kMaxSpanRatio * cw;
}

bool CQRCode::TraceRings(const int* h, const int* t, int y, CContour& inner, CContour& outer) const {
    const int pw = h[5] - h[0];
    const int ph = t[5] - t[0];
    QRRect rcInner = qr::ClampRect({static_cast<float>(h[0] + 1), static_cast<float>(t[0] + 1),
                                    static_cast<float>(h[5]), static_cast<float>(t[5])},
                                   m_nWidth, m_nHeight);
    if (!inner.TraceFromSeed(m_pImgBinarized, m_nWidth, m_nHeight, h[2] + 1, y, rcInner)) return false;
    // The centre square spans three of the pattern's seven modules. One that fills
    // nearly the whole pattern is a solid blob, and the costly ring trace is spared.
    inner.Analyse(CContour::ANALYSE_BOUNDS);
    QRPoint ptInner = qr::RectSize(inner.m_rcBounds);
    if (ptInner.x > kMaxCentreShare * static_cast<float>(pw) || ptInner.y > kMaxCentreShare * static_cast<float>(ph))
        return false;

    // The outer ring's window reaches one pattern size beyond the pattern on every
    // side. The ring's outer boundary runs about 2 (pw + ph) pixels, less when
    // slanted; a boundary far longer belongs to a blob of data modules, not to a ring.
    QRRect rcOuter = qr::ClampRect({static_cast<float>(h[0] - pw), static_cast<float>(t[0] - ph),
                                    static_cast<float>(h[5] + pw), static_cast<float>(t[5] + ph)},
                                   m_nWidth, m_nHeight);
    int nMaxRingPoints = kMaxRingPerimeter * (pw + ph) + kRingPerimeterSlack;
    if (!outer.TraceFromSeed(m_pImgBinarized, m_nWidth, m_nHeight, h[0] + 1, y, rcOuter, nMaxRingPoints))
        return false;

    inner.Analyse(CContour::ANALYSE_CENTROID | CContour::ANALYSE_BOUNDS);
    outer.Analyse(CContour::ANALYSE_CENTROID | CContour::ANALYSE_BOUNDS);
    float fOffset = qr::VectorLength(outer.m_ptCentroid - inner.m_ptCentroid);
    if (fOffset > static_cast<float>(pw) * kCentroidTolerance) return false;
    if (!qr::RectContains(outer.m_rcBounds, inner.m_rcBounds)) return false;
    return SizesAgree(qr::RectSize(outer.m_rcBounds), pw, ph);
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
    const qr::CImageView::CLine row = Binary().Row(y);
    if (x < 0 || x >= row.nLength) return false;
    std::uint8_t nColour = row[x];
    int nFound = 0;
    for (int i = x + nDirection; i >= 0 && i < row.nLength; i += nDirection) {
        if (row[i] == nColour) continue;
        // The first pixel of the new run, seen from the start.
        pEdges[nFound++] = i;
        if (nFound == nCount) return true;
        nColour = row[i];
    }
    return false;
}
