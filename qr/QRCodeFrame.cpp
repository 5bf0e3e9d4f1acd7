// Symbol frame and version: which three finder patterns form a symbol, which of
// them is the top-left corner, the module size and axes at each, and the version
// from their distance or from the version information blocks.

#include <cmath>
#include <iterator>
#include <utility>

#include "base/Assert.h"
#include "qr/LocateSteps.h"
#include "qr/QRCode.h"
#include "qr/VersionTables.h"

namespace {

// From a pattern's centre, the third colour change along a ray is its outer
// boundary, 3.5 modules away.
constexpr int kChangesToPatternEdge = 2;
constexpr float kModulesPerHalfPattern = 0.2857143f;  // 2 / 7
// Directions shorter than this have no usable orientation.
constexpr float kMinDirection = 0.01f;
// The bisection of an edge stops when its two ends are this close (pixels).
constexpr float kEdgePrecision = 0.05f;
// The angle at the first pattern of the triple counts as right when its cosine is
// below this (about 0.6 degrees off): the symbol is then seen straight on.
constexpr float kFastPathCosine = 0.01f;
// Versions below the first with version blocks are known from the pattern distance alone.
constexpr unsigned kLargestVersionByDistance = QR_MIN_VERSION_INFO - 1;
// Estimates beyond any version are capped before they are converted to an integer.
constexpr float kMaxVersionEstimate = 1000.0f;
// Largest ratio of pattern diagonals within one triple: a symbol tilted by a
// third of a right angle stays well inside it, an alignment pattern or a block
// of data modules taken for a finder pattern mostly does not.
constexpr float kMaxPatternSizeRatio = 1.7f;
// Legs of a triple, in measured modules: at least this long (the smallest
// symbol's 14, less what blur and slant take from a measurement) and within this
// share of each other.
constexpr float kMinLegModules = 10.0f;
constexpr float kLegTolerance = 0.25f;
// Largest ratio between the module sizes measured at the three patterns.
constexpr float kMaxModuleSizeRatio = 2.0f;
// How far a version read from a block may lie from the distance estimate: the
// estimate rests on module sizes measured to a few per cent, so it drifts by a
// version or two, more for large symbols.
constexpr float kVersionDriftBase = 2.0f;
constexpr float kVersionDriftShare = 0.2f;
// A read version word may differ from the true one in this many bits.
constexpr int kMaxVersionBitErrors = 3;

}  // namespace

namespace qr {

void SplitVersionWord(std::uint32_t nWord, std::uint8_t nValues[5]) {
    for (int g = 0; g < 4; ++g) nValues[g] = static_cast<std::uint8_t>((nWord >> (4 * g)) & 0xF);
    nValues[4] = static_cast<std::uint8_t>((nWord >> 16) & 0x3);
}

int MatchVersion(const std::uint8_t nValues[5]) {
    for (int v = QR_MIN_VERSION_INFO; v <= QR_MAX_VERSION; ++v) {
        std::uint8_t nEntry[5];
        SplitVersionWord(VersionInfoWord(v), nEntry);
        int nErrors = 0;
        for (int g = 4; g >= 0 && nErrors <= kMaxVersionBitErrors; --g) {
            unsigned nDiff = static_cast<unsigned>(nEntry[g] ^ nValues[g]);
            for (; nDiff != 0; nDiff &= nDiff - 1) ++nErrors;
        }
        if (nErrors <= kMaxVersionBitErrors) return v;
    }
    return 0;
}

}  // namespace qr

bool CQRCode::SelectTriple(CPatternList& patterns) {
    if (m_pImgBinarized == nullptr) return false;
    for (auto itA = patterns.begin(); itA != patterns.end(); ++itA) {
        auto itB = std::next(itA);
        if (itB == patterns.end()) return false;
        auto itC = std::next(itB);
        if (itC == patterns.end()) return false;
        if (!SimilarPatterns(*itA, *itB, *itC)) continue;
        m_bInverted = itA->m_bInverted;
        float cA = 0.0f;
        OrientTriple(qr::RectCentre(itA->m_rcBounds), qr::RectCentre(itB->m_rcBounds), qr::RectCentre(itC->m_rcBounds), &cA);
        // A triple whose measuring walks leave the frame is no symbol that lies
        // wholly in the picture; its records stay for other triples.
        if (!MeasureTriple() || !LegsAgree()) continue;
        if (patterns.size() == 3 && cA < kFastPathCosine) {
            Trace("USING FAST PROCESSING");
            m_bFast = 1;
        } else {
            m_bFast = 0;
        }
        // A measured triple is tried once: it leaves the list whatever its version.
        patterns.erase(itA, std::next(itC));
        return true;
    }
    return false;
}

bool CQRCode::SimilarPatterns(const CFinderPattern& a, const CFinderPattern& b, const CFinderPattern& c) {
    if (b.m_bInverted != a.m_bInverted || c.m_bInverted != a.m_bInverted) return false;
    // The three finder patterns of one symbol have nearly the same size, even seen
    // at a slant; a much smaller or larger one is something else.
    float fA = qr::VectorLength(qr::RectSize(a.m_rcBounds));
    float fB = qr::VectorLength(qr::RectSize(b.m_rcBounds));
    float fC = qr::VectorLength(qr::RectSize(c.m_rcBounds));
    float fMin = std::fmin(fA, std::fmin(fB, fC)), fMax = std::fmax(fA, std::fmax(fB, fC));
    return fMin > 0.0f && fMax <= fMin * kMaxPatternSizeRatio;
}

void CQRCode::OrientTriple(QRPoint A, QRPoint B, QRPoint C, float* pCosineA) {
    QRPoint vAB = qr::Normalised(B - A), vBC = qr::Normalised(C - B), vCA = qr::Normalised(A - C);
    auto dot = [](QRPoint a, QRPoint b) { return a.x * b.x + a.y * b.y; };
    float cA = std::fabs(dot(vAB, vCA)), cB = std::fabs(dot(vAB, vBC)), cC = std::fabs(dot(vBC, vCA));
    *pCosineA = cA;

    // The corner is the vertex nearest a right angle; the other two follow it in
    // the cyclic order A, B, C.
    QRPoint P0 = A, P1 = B, P2 = C;
    if (cA < cB) {
        if (!(cA < cC)) P0 = C, P1 = A, P2 = B;
    } else if (cB < cC) {
        P0 = B, P1 = C, P2 = A;
    } else {
        P0 = C, P1 = A, P2 = B;
    }
    PlaceCorners(P0, P1, P2);
}

void CQRCode::PlaceCorners(QRPoint ptCorner, QRPoint P1, QRPoint P2) {
    // Seen in the image (y downward), top-left, top-right and bottom-left run clockwise.
    if ((P1.x - ptCorner.x) * (P2.y - ptCorner.y) - (P2.x - ptCorner.x) * (P1.y - ptCorner.y) < 0.0f) std::swap(P1, P2);
    m_ptTopLeft = ptCorner;
    m_ptTopRight = P1;
    m_ptBottomLeft = P2;
}

bool CQRCode::MeasureTriple() {
    const QRPoint TL = m_ptTopLeft, TR = m_ptTopRight, BL = m_ptBottomLeft;
    struct CWalk {
        QRPoint ptCentre;
        QRPoint vDirection;
        float* pModule;
        QRPoint* pAxis;
        bool bTowardCentre;  // the axis points from the edge back to the centre
    };
    const CWalk walks[6] = {
        {TL, TR - TL, &m_fModTopLeftH, &m_vTopLeftH, false},
        {TL, BL - TL, &m_fModTopLeftV, &m_vTopLeftV, false},
        {TR, TL - TR, &m_fModTopRightH, &m_vTopRightH, true},
        {TR, {TR.y - TL.y, TL.x - TR.x}, &m_fModTopRightV, &m_vTopRightV, true},
        {BL, {BL.y - TL.y, TL.x - BL.x}, &m_fModBottomLeftH, &m_vBottomLeftH, false},
        {BL, TL - BL, &m_fModBottomLeftV, &m_vBottomLeftV, true},
    };
    for (const CWalk& walk : walks) {
        QRPoint ptEdge;
        // A walk that leaves the frame measures nothing: the triple is not a symbol
        // that lies wholly in the picture.
        if (!WalkToEdge(walk.ptCentre, walk.vDirection, kChangesToPatternEdge, &ptEdge)) return false;
        QRPoint vOut = ptEdge - walk.ptCentre;
        *walk.pModule = qr::VectorLength(vOut) * kModulesPerHalfPattern;
        *walk.pAxis = qr::Normalised(walk.bTowardCentre ? walk.ptCentre - ptEdge : vOut);
    }
    m_fModTop = (m_fModTopRightH + m_fModTopLeftH) * 0.5f;
    m_fModLeft = (m_fModTopLeftV + m_fModBottomLeftV) * 0.5f;
    return true;
}

bool CQRCode::LegsAgree() const {
    // A symbol is square in modules: from the top-left centre, the top-right and
    // the bottom-left centres lie equally many modules away, at least the 14 of the
    // smallest version. Three patterns of one size that are not one symbol's
    // corners rarely pass this.
    float fTop = qr::VectorLength(m_ptTopRight - m_ptTopLeft) / m_fModTop;
    float fLeft = qr::VectorLength(m_ptBottomLeft - m_ptTopLeft) / m_fModLeft;
    if (!(fTop >= kMinLegModules && fLeft >= kMinLegModules)) return false;
    if (!(std::fabs(fTop - fLeft) <= kLegTolerance * std::fmax(fTop, fLeft))) return false;
    // The six measured module sizes of one symbol stay close, slant and blur
    // included; a pattern measured at half the size of another is not its partner.
    const float fSizes[6] = {m_fModTopLeftH, m_fModTopLeftV, m_fModTopRightH, m_fModTopRightV, m_fModBottomLeftH,
                             m_fModBottomLeftV};
    float fMin = fSizes[0], fMax = fSizes[0];
    for (float f : fSizes) fMin = std::fmin(fMin, f), fMax = std::fmax(fMax, f);
    return fMax <= kMaxModuleSizeRatio * fMin;
}

bool CQRCode::WalkToEdge(QRPoint ptStart, QRPoint vDirection, int nToSkip, QRPoint* pEdge) const {
    float fLength = qr::VectorLength(vDirection);
    if (!(fLength >= kMinDirection) || m_pImgBinarized == nullptr) return false;
    QRPoint u = vDirection * (1.0f / fLength);
    const qr::CImageView image = Binary();
    auto colourAt = [&](QRPoint pt, int* pColour) {
        *pColour = image.AtPoint(pt);
        return *pColour != qr::CImageView::kOutside;
    };
    int nColour = 0;
    if (!colourAt(ptStart, &nColour)) return false;
    // Every step lands inside the frame or ends the walk, so the walk is bounded by
    // the frame's diagonal.
    for (int k = 1;; ++k) {
        QRPoint ptHere = ptStart + u * static_cast<float>(k);
        int nHere = 0;
        if (!colourAt(ptHere, &nHere)) return false;
        if (nHere == nColour) continue;
        if (nToSkip > 0) {
            --nToSkip;
            nColour = nHere;
            continue;
        }
        QRPoint ptOld = ptStart + u * static_cast<float>(k - 1);
        QRPoint ptNew = ptHere;
        while (qr::VectorLength(ptNew - ptOld) > kEdgePrecision) {
            QRPoint ptMid = (ptOld + ptNew) * 0.5f;
            int nMid = 0;
            colourAt(ptMid, &nMid);  // between two pixels of the frame, so inside it
            if (nMid == nHere)
                ptNew = ptMid;
            else
                ptOld = ptMid;
        }
        *pEdge = ptNew;
        return true;
    }
}

float CQRCode::EstimateVersion() const {
    // The centres are N - 7 modules apart, so N - 17 = distance - 10 and v = that / 4;
    // plus a half for the rounding.
    return (qr::VectorLength(m_ptTopRight - m_ptTopLeft) / m_fModTop - 10.0f) * 0.25f + 0.5f;
}

void CQRCode::SetVersion(int nVersion) {
    m_nVersion = nVersion;
    m_nDimension = qr::Dimension(m_nVersion);
    Trace("Symbol version: %d (%dx%d)", m_nVersion, m_nDimension, m_nDimension);
    // The module sizes along the edges, from the centres' distance in modules.
    m_fModTop = qr::VectorLength(m_ptTopRight - m_ptTopLeft) / static_cast<float>(m_nDimension - 7);
    m_fModLeft = qr::VectorLength(m_ptBottomLeft - m_ptTopLeft) / static_cast<float>(m_nDimension - 7);
}

bool CQRCode::DetermineVersion() {
    if (m_pImgBinarized == nullptr) return false;
    const float fEstimate = EstimateVersion();
    // Centres closer than 8 modules (a negative estimate) or an unmeasurable module
    // size give no version at all.
    unsigned v = 0;
    if (fEstimate >= 1.0f) v = static_cast<unsigned>(std::fmin(fEstimate, kMaxVersionEstimate));
    if (v > kLargestVersionByDistance) {
        bool bTopRight = m_fModTopRightV * m_fModTopRightH > m_fModBottomLeftV * m_fModBottomLeftH;
        v = VersionFromBlock(bTopRight, fEstimate - 0.5f);
        if (v == 0) v = VersionFromBlock(!bTopRight, fEstimate - 0.5f);
        if (v == 0) Trace("Cannot determine symbol version");
    }
    if (v == 0) {
        Trace("Couldn't determine symbol version");
        return false;
    }
    SetVersion(static_cast<int>(v));
    return true;
}

unsigned CQRCode::VersionFromBlock(bool bTopRight, float fEstimate) const {
    std::uint8_t nValues[5];
    if (!ReadVersionBits(bTopRight, nValues)) return 0;
    int v = qr::MatchVersion(nValues);
    // A block read with many errors can come within the tolerance of a wrong
    // word; a version far from what the pattern distance says is such a misreading.
    float fAllowed = kVersionDriftBase + fEstimate * kVersionDriftShare;
    if (v != 0 && std::fabs(static_cast<float>(v) - fEstimate) > fAllowed) return 0;
    return static_cast<unsigned>(v);
}

bool CQRCode::ReadVersionBits(bool bTopRight, std::uint8_t nValues[5]) const {
    ASSERT(m_pImgBinarized);
    if (m_pImgBinarized == nullptr) return false;
    // The block is 3 modules across, 7 to 5 modules inward of the pattern's centre,
    // and 6 modules along the pattern's side, least significant bit first.
    const QRPoint ptCentre = bTopRight ? m_ptTopRight : m_ptBottomLeft;
    const QRPoint vAcross = bTopRight ? m_vTopRightH * m_fModTopRightH : m_vBottomLeftV * m_fModBottomLeftV;
    const QRPoint vAlong = bTopRight ? m_vTopRightV * m_fModTopRightV : m_vBottomLeftH * m_fModBottomLeftH;
    const qr::CImageView image = Binary();
    const std::uint8_t nDark = DarkPixel();
    std::uint32_t nWord = 0;
    for (int t = -3; t <= 2; ++t) {
        for (int k = -7; k <= -5; ++k) {
            QRPoint pt = ptCentre + vAcross * static_cast<float>(k) + vAlong * static_cast<float>(t);
            // Truncated toward zero, not rounded.
            int x = qr::RoundPixel(pt.x - 0.5f), y = qr::RoundPixel(pt.y - 0.5f);
            const int nPixel = pt.x > -1.0f && pt.y > -1.0f ? image.At(x, y) : qr::CImageView::kOutside;
            if (nPixel == qr::CImageView::kOutside) return false;
            if (nPixel == nDark) nWord |= 1u << (3 * (t + 3) + (k + 7));
        }
    }
    qr::SplitVersionWord(nWord, nValues);
    return true;
}
