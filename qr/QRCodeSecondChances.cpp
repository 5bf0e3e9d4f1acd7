// Second chances: what the written reading leaves out, for frames it read
// nothing in. Each ends in the same decoding as the written path, so whatever is
// read is a symbol whose error correction holds.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "base/Assert.h"
#include "qr/QRCode.h"
#include "qr/VersionTables.h"

namespace {

// Triples tried per search: patterns found in the frame, ordered by how well they
// look like one symbol's corners.
constexpr int kMaxTriplesTried = 12;
// A symbol's three corners, even in strong perspective: the angle at the corner
// between about 53 and 127 degrees, legs within this ratio, pattern sizes within
// this ratio, and centres at least this many pattern sizes apart (the 14 modules
// of a version 1 symbol against the 7 to 14 of a pattern's box diagonal, as the
// pattern turns, less what a slant takes).
constexpr float kMaxCornerCosine = 0.6f;
constexpr float kMaxLegRatio = 2.2f;
constexpr float kMaxSizeRatio = 3.0f;
constexpr float kMinLegPatterns = 0.8f;
// The corner search of the second chances may travel this many times as far as the
// written one: strong perspective turns the edges far from the parallelogram's.
constexpr float kSecondChanceEdgeReach = 2.0f;
// The alignment pattern is looked for within this many module sizes of where the
// mapping puts it by its contour, then within the larger reach by its runs.
constexpr float kAlignmentNearModules = 6.0f;
constexpr float kAlignmentFarModules = 16.0f;
// A run of the alignment pattern may be off its one module by this share.
constexpr float kAlignmentRunMin = 0.5f;
constexpr float kAlignmentRunMax = 1.7f;
constexpr std::size_t kMaxAlignmentCandidates = 6;
// Two corners whose cosines lie this close are both tried as the top-left one.
constexpr float kCloseCornerCosines = 0.15f;
// Versions tried around the one the patterns' distance gives, nearest first.
constexpr int s_nVersionSteps[] = {0, 1, -1, 2, -2};
// The light margin around a frame whose finder runs reach its border, in pixels:
// at least enough for the ring of modules that sampling reads outside a symbol.
constexpr int kMinMargin = 8;
constexpr int kMarginShare = 16;  // a sixteenth of the frame's shorter side
// Corners of the frame that must hold a pressed-in finder pattern before the
// margin is worth a reading: a cropped symbol fills three.
constexpr int kMinCroppedCorners = 2;
constexpr int kFinderModulesAcross = 7;
constexpr int kMaxCornerInset = 2;
// A pattern this many modules or fewer from the border leaves too little room.
constexpr float kBorderModules = 4.0f;

struct CTriple {
    float fScore;
    int a, b, c;
};

// How much a triple departs from one symbol's corners: the corner's departure from
// a right angle, the legs' and the patterns' departures from equal; a negative
// score for a triple that cannot be one.
// The absolute cosine of the angle at each vertex of the triangle P[0], P[1], P[2].
void CornerCosines(const QRPoint P[3], float fCosine[3]) {
    for (int k = 0; k < 3; ++k) {
        const QRPoint u = qr::Normalised(P[(k + 1) % 3] - P[k]), v = qr::Normalised(P[(k + 2) % 3] - P[k]);
        fCosine[k] = std::fabs(u.x * v.x + u.y * v.y);
    }
}

// How far one triple may depart from a symbol's corners, in all the ways that
// TripleScore measures.
struct CTripleRule {
    float fMaxCornerCosine, fMaxLegRatio, fMaxSizeRatio, fMinLegPatterns;
};
// For confirmed patterns: even in strong perspective.
constexpr CTripleRule s_PatternRule = {kMaxCornerCosine, kMaxLegRatio, kMaxSizeRatio, kMinLegPatterns};
// For look-alikes the contour checks refused: a symbol seen nearly straight on, so
// that a frame's texture seldom offers one.
constexpr CTripleRule s_NearMissRule = {0.25f, 1.3f, 1.5f, 1.5f};

float TripleScore(QRPoint A, QRPoint B, QRPoint C, float fSizeA, float fSizeB, float fSizeC, const CTripleRule& rule) {
    const float fMinSize = std::fmin(fSizeA, std::fmin(fSizeB, fSizeC));
    const float fMaxSize = std::fmax(fSizeA, std::fmax(fSizeB, fSizeC));
    if (!(fMinSize > 0.0f) || fMaxSize > rule.fMaxSizeRatio * fMinSize) return -1.0f;
    // The corner is the vertex nearest a right angle.
    const QRPoint P[3] = {A, B, C};
    float fCosine[3];
    CornerCosines(P, fCosine);
    const int nCorner = static_cast<int>(std::min_element(fCosine, fCosine + 3) - fCosine);
    const float fBestCosine = fCosine[nCorner];
    if (fBestCosine > rule.fMaxCornerCosine) return -1.0f;
    const float fLeg1 = qr::VectorLength(P[(nCorner + 1) % 3] - P[nCorner]);
    const float fLeg2 = qr::VectorLength(P[(nCorner + 2) % 3] - P[nCorner]);
    const float fShort = std::fmin(fLeg1, fLeg2), fLong = std::fmax(fLeg1, fLeg2);
    if (fShort < rule.fMinLegPatterns * fMaxSize || fLong > rule.fMaxLegRatio * fShort) return -1.0f;
    return fBestCosine + std::log(fLong / fShort) + std::log(fMaxSize / fMinSize);
}

}  // namespace

bool CQRCode::ReadSecondChances(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                                int nHeight) {
    ASSERT(pImgGrayscale);
    ASSERT(pImgBinarized);
    const std::int32_t nWrittenState = m_nState;
    // The written search of these very images, when it went through every column
    // and passed over nothing, already holds every pattern the second chances'
    // search would find.
    const bool bSameImages = pImgBinarized == m_pImgBinarized && nWidth == m_nWidth && nHeight == m_nHeight;
    const bool bPatternsKnown = bSameImages && m_bSearchDone && !m_bPatternsHidden;
    m_pImgGrayscale = pImgGrayscale;
    m_pImgBinarized = pImgBinarized;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    bool bRead = false;
    if (nWidth > 0 && nHeight > 0 && pImgGrayscale != nullptr && pImgBinarized != nullptr) {
        int nTriples = 0;
        bRead = ReadAnyTriple(bPatternsKnown, &nTriples);
        // A symbol at the border: its corner search and its ring of outside modules
        // need room the frame does not give.
        if (!bRead && ((nTriples > 0 && PatternsNearBorder()) || FindersInFrameCorners())) bRead = ReadWithMargin();
    }
    // The recognition order reads the written state; the second chances leave it.
    m_nState = nWrittenState;
    return bRead;
}

bool CQRCode::ReadAnyTriple(bool bPatternsKnown, int* pTriples) {
    // Every pattern in the frame, those of either polarity apart.
    std::vector<CFinderPattern> vPatterns;
    if (bPatternsKnown) {
        vPatterns = m_vFramePatterns;
    } else {
        m_nState = QRS_NO_PATTERNS;
        m_nCandidates = 0;
        m_nConfirmations = 0;
        m_nColumnCounter = 0;
        m_Patterns.clear();
        m_bSeparatePolarities = true;
        while (FindFinderPatterns(m_nColumnCounter, m_Patterns)) {
        }
        m_bSeparatePolarities = false;
        vPatterns = m_vFramePatterns;
        m_Patterns.clear();
    }

    std::vector<CTriple> vTriples;
    const int nCount = static_cast<int>(vPatterns.size());
    for (int a = 0; a < nCount; ++a) {
        for (int b = a + 1; b < nCount; ++b) {
            for (int c = b + 1; c < nCount; ++c) {
                const CFinderPattern &A = vPatterns[a], &B = vPatterns[b], &C = vPatterns[c];
                if (A.m_bInverted != B.m_bInverted || A.m_bInverted != C.m_bInverted) continue;
                const float fScore = TripleScore(qr::RectCentre(A.m_rcBounds), qr::RectCentre(B.m_rcBounds),
                                                 qr::RectCentre(C.m_rcBounds), qr::VectorLength(qr::RectSize(A.m_rcBounds)),
                                                 qr::VectorLength(qr::RectSize(B.m_rcBounds)),
                                                 qr::VectorLength(qr::RectSize(C.m_rcBounds)), s_PatternRule);
                if (fScore >= 0.0f) vTriples.push_back({fScore, a, b, c});
            }
        }
    }
    if (pTriples != nullptr) *pTriples = static_cast<int>(vTriples.size());
    std::sort(vTriples.begin(), vTriples.end(), [](const CTriple& x, const CTriple& y) { return x.fScore < y.fScore; });
    if (vTriples.size() > static_cast<std::size_t>(kMaxTriplesTried)) vTriples.resize(kMaxTriplesTried);
    for (const CTriple& triple : vTriples) {
        if (TryTriple(vPatterns[triple.a], vPatterns[triple.b], vPatterns[triple.c])) return true;
    }
    return false;
}

bool CQRCode::TryTriple(const CFinderPattern& a, const CFinderPattern& b, const CFinderPattern& c) {
    m_bInverted = a.m_bInverted;
    // The corner nearest a right angle first; in strong perspective the angles of
    // two corners come close, and the other one gets its turn too.
    const QRPoint P[3] = {qr::RectCentre(a.m_rcBounds), qr::RectCentre(b.m_rcBounds), qr::RectCentre(c.m_rcBounds)};
    float fCosine[3];
    CornerCosines(P, fCosine);
    int nOrder[3] = {0, 1, 2};
    std::sort(nOrder, nOrder + 3, [&](int i, int j) { return fCosine[i] < fCosine[j]; });
    for (int i = 0; i < 2; ++i) {
        const int k = nOrder[i];
        if (i > 0 && fCosine[k] > fCosine[nOrder[0]] + kCloseCornerCosines) break;
        if (TryCorner(P[k], P[(k + 1) % 3], P[(k + 2) % 3])) return true;
    }
    return false;
}

bool CQRCode::TryCorner(QRPoint ptCorner, QRPoint P1, QRPoint P2) {
    PlaceCorners(ptCorner, P1, P2);
    if (!MeasureTriple()) return false;
    m_bFast = 0;
    m_nState = QRS_LOCATED;
    // The version the written path would take first, then the ones around the
    // patterns' distance: the version blocks may be unreadable, or the distance off
    // by a version or two.
    int nTried = 0;
    if (DetermineVersion()) {
        nTried = m_nVersion;
        if (MapSampleDecodeOrRealign()) return true;
    }
    const float fEstimate = EstimateVersion();
    if (!(fEstimate >= 1.0f && fEstimate < static_cast<float>(QR_MAX_VERSION + 3))) return false;
    const int nEstimate = static_cast<int>(fEstimate);
    for (int nStep : s_nVersionSteps) {
        const int v = nEstimate + nStep;
        if (v < QR_MIN_VERSION || v > QR_MAX_VERSION || v == nTried) continue;
        SetVersion(v);
        if (MapSampleDecodeOrRealign()) return true;
    }
    return false;
}

bool CQRCode::MapSampleDecodeOrRealign() {
    // The written mapping (through the outer corner and the alignment patterns;
    // where its corner search gives up, once more with one that may reach further),
    // the parallelogram of the three centres, and the mapping through the crossing
    // of the edges the patterns' own axes give. Each is tried as it is and again
    // through the alignment pattern it points to.
    for (int nMapping = 0; nMapping < 3; ++nMapping) {
        bool bMapped = false;
        if (nMapping == 0) {
            bMapped = BuildMapping();
            if (!bMapped) {
                m_fEdgeSearchModules = kSecondChanceEdgeReach * kEdgeSearchModules;
                bMapped = BuildMapping();
                m_fEdgeSearchModules = kEdgeSearchModules;
            }
        } else if (nMapping == 1) {
            m_bFast = 1;
            bMapped = BuildMapping();
            m_bFast = 0;
        } else {
            bMapped = MapThroughEdgeLines();
        }
        if (!bMapped) continue;
        if (BuildGrid() && SampleAndDecode()) return true;
        if (RealignAndDecode()) return true;
    }
    return false;
}

bool CQRCode::MapThroughEdgeLines() {
    // The right edge runs through the top-right centre along that pattern's vertical
    // axis, the bottom edge through the bottom-left centre along its horizontal one;
    // in perspective these follow the symbol where the parallelogram does not.
    // Their crossing stands for the centre of the missing fourth pattern.
    const QRSegment right = qr::MakeSegment(m_ptTopRight, m_ptTopRight + m_vTopRightV, 0);
    const QRSegment bottom = qr::MakeSegment(m_ptBottomLeft, m_ptBottomLeft + m_vBottomLeftH, 0);
    QRPoint ptCrossing;
    if (!qr::IntersectLines(right, bottom, &ptCrossing)) return false;
    const float fN = static_cast<float>(m_nDimension);
    const QRPoint ptModules[4] = {{3.5f, 3.5f}, {fN - 3.5f, 3.5f}, {3.5f, fN - 3.5f}, {fN - 3.5f, fN - 3.5f}};
    const QRPoint ptPixels[4] = {m_ptTopLeft, m_ptTopRight, m_ptBottomLeft, ptCrossing};
    return qr::SolveMapping(ptModules, ptPixels, &m_Mapping);
}

bool CQRCode::SampleAndDecode() {
    if (SampleModules(false) && Decode()) return true;
    if (SampleModules(true) && Decode()) return true;
    if (SampleBinaryModules(false) && Decode()) return true;
    return SampleBinaryModules(true) && Decode();
}

bool CQRCode::RealignAndDecode() {
    // The mapping through the three centres and the bottom-right alignment pattern,
    // exactly rather than averaged: in perspective the pattern's place tells more
    // than the outer corner, which lies farther out.
    if (m_nVersion < 2) return false;
    const int N = m_nDimension;
    const float p = static_cast<float>(N - 7) + 0.5f;
    const QRPoint ptExpected = qr::MapPoint(m_Mapping, p, p);
    const float fModule = (m_fModTop + m_fModLeft) * 0.5f;
    const float fReach = kAlignmentNearModules * fModule;
    // Near where the mapping puts it, the written search; farther out, where
    // strong perspective moves it, the pattern's own runs, nearest first.
    std::vector<QRPoint> vCentres;
    QRPoint ptCentre;
    if (FindAlignmentPattern({ptExpected.x - fReach, ptExpected.y - fReach, ptExpected.x + fReach, ptExpected.y + fReach},
                             &ptCentre))
        vCentres.push_back(ptCentre);
    FindAlignmentRuns(ptExpected, (m_fModTopRightV + m_fModBottomLeftH) * 0.5f, vCentres);
    const float fN = static_cast<float>(N);
    const QRPoint ptModules[4] = {{3.5f, 3.5f}, {fN - 3.5f, 3.5f}, {3.5f, fN - 3.5f}, {p, p}};
    for (const QRPoint& pt : vCentres) {
        const QRPoint ptPixels[4] = {m_ptTopLeft, m_ptTopRight, m_ptBottomLeft, pt};
        if (qr::SolveMapping(ptModules, ptPixels, &m_Mapping) && BuildGrid() && SampleAndDecode()) return true;
    }
    return false;
}

bool CQRCode::ReadWithMargin() {
    // The frame inside a light margin, so that finder patterns and the ring of
    // modules around a symbol that reach the border lie inside it. The written
    // reading runs on it first, then the other second chances.
    const int nMargin = std::max(kMinMargin, std::min(m_nWidth, m_nHeight) / kMarginShare);
    const int nWidth = m_nWidth + 2 * nMargin, nHeight = m_nHeight + 2 * nMargin;
    const std::uint8_t* pGrayscale = m_pImgGrayscale;
    const std::uint8_t* pBinarized = m_pImgBinarized;
    const int nOldWidth = m_nWidth, nOldHeight = m_nHeight;
    std::vector<std::uint8_t> vGrey(static_cast<std::size_t>(nWidth) * nHeight, qr::kLightPixel);
    std::vector<std::uint8_t> vBinary(vGrey.size(), qr::kLightPixel);
    for (int y = 0; y < nOldHeight; ++y) {
        const std::size_t nFrom = static_cast<std::size_t>(y) * nOldWidth;
        const std::size_t nTo = static_cast<std::size_t>(y + nMargin) * nWidth + nMargin;
        std::copy(pGrayscale + nFrom, pGrayscale + nFrom + nOldWidth, vGrey.begin() + static_cast<std::ptrdiff_t>(nTo));
        std::copy(pBinarized + nFrom, pBinarized + nFrom + nOldWidth, vBinary.begin() + static_cast<std::ptrdiff_t>(nTo));
    }
    bool bRead = Read(vGrey.data(), vBinary.data(), nWidth, nHeight) ||
                 ReadAnyTriple(m_bSearchDone && !m_bPatternsHidden, nullptr);
    if (bRead) {
        // Back to the frame's own pixels: the mapping and the centres move by the margin.
        const float fMargin = static_cast<float>(nMargin);
        qr::QRMapping& m = m_Mapping;
        for (int k = 0; k < 3; ++k) {
            m.h[k] -= fMargin * m.h[6 + k];
            m.h[3 + k] -= fMargin * m.h[6 + k];
        }
        for (QRPoint* pt : {&m_ptTopLeft, &m_ptTopRight, &m_ptBottomLeft}) *pt = *pt - QRPoint{fMargin, fMargin};
        m_pGrid.reset();
        m_vGridGreys.clear();
        m_vGridModules.clear();
    }
    // Nothing may point into the margin's frame once it is gone.
    m_pImgGrayscale = pGrayscale;
    m_pImgBinarized = pBinarized;
    m_nWidth = nOldWidth;
    m_nHeight = nOldHeight;
    StartSearch();
    return bRead;
}

bool CQRCode::FindersInFrameCorners() const {
    // A symbol cropped to its modules has three finder patterns in three corners.
    int nCorners = 0;
    for (int nCornerY : {0, m_nHeight - 1})
        for (int nCornerX : {0, m_nWidth - 1}) nCorners += FinderInCorner(nCornerX, nCornerY) ? 1 : 0;
    return nCorners >= kMinCroppedCorners;
}

bool CQRCode::FinderInCorner(int nCornerX, int nCornerY) const {
    // From the corner: the outer ring's dark runs along both edges of equal length,
    // seven modules; inward along the diagonal, the light ring one and a half
    // modules in and the dark centre three and a half. A cropped picture may keep a
    // pixel or two of light edge on either side, or show the ring thinner there.
    const qr::CImageView image = Binary();
    const int dx = nCornerX == 0 ? 1 : -1, dy = nCornerY == 0 ? 1 : -1;
    const int nDark = qr::kDarkPixel;
    // The dark run along a row or column from the edge, after at most a few light pixels.
    auto darkRun = [&](int x, int y, int sx, int sy) {
        int nSkip = 0;
        while (nSkip <= kMaxCornerInset && image.At(x + nSkip * sx, y + nSkip * sy) != nDark) ++nSkip;
        int n = 0;
        while (image.At(x + (nSkip + n) * sx, y + (nSkip + n) * sy) == nDark) ++n;
        return n;
    };
    for (int i = 0; i <= kMaxCornerInset; ++i) {
        for (int j = 0; j <= kMaxCornerInset; ++j) {
            const int nAlongX = darkRun(nCornerX, nCornerY + i * dy, dx, 0);
            const int nAlongY = darkRun(nCornerX + j * dx, nCornerY, 0, dy);
            if (nAlongX < kFinderModulesAcross || 2 * nAlongX > std::min(m_nWidth, m_nHeight)) continue;
            if (std::abs(nAlongX - nAlongY) > nAlongX / 4 + 1) continue;
            const float fModule = static_cast<float>(nAlongX) / static_cast<float>(kFinderModulesAcross);
            auto at = [&](float fModules) {
                const int n = static_cast<int>(fModules * fModule);
                return image.At(nCornerX + (j + n) * dx, nCornerY + (i + n) * dy);
            };
            if (at(1.5f) != nDark && at(3.5f) == nDark) return true;
        }
    }
    return false;
}

bool CQRCode::PatternsNearBorder() const {
    for (const CFinderPattern& pattern : m_vFramePatterns) {
        const QRPoint ptSize = qr::RectSize(pattern.m_rcBounds);
        // A pattern box spans seven modules or more; this many modules to spare.
        const float fReach = kBorderModules * std::fmax(ptSize.x, ptSize.y) / static_cast<float>(kFinderModulesAcross);
        const QRRect& rc = pattern.m_rcBounds;
        if (rc.left < fReach || rc.top < fReach || rc.right > static_cast<float>(m_nWidth) - fReach ||
            rc.bottom > static_cast<float>(m_nHeight) - fReach)
            return true;
    }
    return false;
}

bool CQRCode::NearMissesLookLikeSymbol() const {
    const std::vector<CFinderPattern>& v = m_vNearMisses;
    const int nCount = static_cast<int>(v.size());
    for (int a = 0; a < nCount; ++a) {
        for (int b = a + 1; b < nCount; ++b) {
            for (int c = b + 1; c < nCount; ++c) {
                if (v[a].m_bInverted != v[b].m_bInverted || v[a].m_bInverted != v[c].m_bInverted) continue;
                if (TripleScore(qr::RectCentre(v[a].m_rcBounds), qr::RectCentre(v[b].m_rcBounds), qr::RectCentre(v[c].m_rcBounds),
                                qr::VectorLength(qr::RectSize(v[a].m_rcBounds)), qr::VectorLength(qr::RectSize(v[b].m_rcBounds)),
                                qr::VectorLength(qr::RectSize(v[c].m_rcBounds)), s_NearMissRule) >= 0.0f)
                    return true;
            }
        }
    }
    return false;
}

void CQRCode::FindAlignmentRuns(QRPoint ptExpected, float fModule, std::vector<QRPoint>& vCentres) const {
    // Across its centre an alignment pattern shows five runs of one module each,
    // dark, light, dark, light, dark (for a normal symbol): looked for along the
    // rows of the window and checked down the column through the run's middle. The
    // few nearest the expected place are appended, nearest first.
    const qr::CImageView image = Binary();
    if (!(fModule > 0.0f)) return;
    const float fReach = kAlignmentFarModules * fModule;
    const int x0 = std::max(0, static_cast<int>(ptExpected.x - fReach)), x1 = std::min(m_nWidth - 1, static_cast<int>(ptExpected.x + fReach));
    const int y0 = std::max(0, static_cast<int>(ptExpected.y - fReach)), y1 = std::min(m_nHeight - 1, static_cast<int>(ptExpected.y + fReach));
    if (x0 >= x1 || y0 >= y1) return;
    const int nDark = DarkPixel();
    auto fits = [&](int nRun) {
        const float f = static_cast<float>(nRun) / fModule;
        return f >= kAlignmentRunMin && f <= kAlignmentRunMax;
    };
    // The five runs around position c of a line read by at(i), i from lo to hi; the
    // middle of the centre run, or -1.
    auto crossing = [&](auto at, int c, int lo, int hi) {
        if (at(c) != nDark) return -1;
        int e[6];
        int i = c;
        while (i > lo && at(i - 1) == nDark) --i;
        e[2] = i;
        for (int k = 1; k >= 0; --k) {
            const int nColour = at(i - 1);
            while (i > lo && at(i - 1) == nColour) --i;
            e[k] = i;
        }
        i = c;
        while (i < hi && at(i + 1) == nDark) ++i;
        e[3] = i + 1;
        for (int k = 4; k <= 5; ++k) {
            const int nColour = at(i + 1);
            while (i < hi && at(i + 1) == nColour) ++i;
            e[k] = i + 1;
        }
        // The outer runs need only be there; the inner three must be a module each.
        if (e[0] == e[1] || e[4] == e[5] || at(e[0]) != nDark || at(e[4]) != nDark) return -1;
        if (!fits(e[2] - e[1]) || !fits(e[3] - e[2]) || !fits(e[4] - e[3])) return -1;
        return (e[2] + e[3] - 1) / 2;
    };
    std::vector<std::pair<float, QRPoint>> vFound;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (image.At(x, y) != nDark || (x > x0 && image.At(x - 1, y) == nDark)) continue;
            const int cx = crossing([&](int i) { return image.At(i, y); }, x, x0, x1);
            if (cx < 0) continue;
            const int cy = crossing([&](int i) { return image.At(cx, i); }, y, y0, y1);
            if (cy < 0) continue;
            const QRPoint pt{static_cast<float>(cx), static_cast<float>(cy)};
            // The same pattern is met on each of its centre module's rows.
            bool bKnown = false;
            for (const auto& found : vFound) bKnown = bKnown || qr::VectorLength(found.second - pt) < fModule;
            if (!bKnown) vFound.push_back({qr::VectorLength(pt - ptExpected), pt});
        }
    }
    std::sort(vFound.begin(), vFound.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < vFound.size() && i < kMaxAlignmentCandidates; ++i) vCentres.push_back(vFound[i].second);
}
