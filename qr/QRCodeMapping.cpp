// Perspective mapping from module coordinates to frame pixels: from the three
// finder centres and either their parallelogram completion (fast path) or the
// outer bottom-right corner, then refined with every alignment pattern found.

#include <cmath>

#include "base/Assert.h"
#include "qr/Contour.h"
#include "qr/QRDecoding.h"
#include "qr/QRCode.h"
#include "qr/VersionTables.h"

namespace {

// An alignment pattern is looked for within this many expected module sizes of
// where the current mapping puts it.
constexpr float kAlignmentSearchModules = 6.0f;
// Longest light-ring boundary followed, as a share of the window's half perimeter:
// a ring of 4 x 4 modules in a window of 12 x 12 has about 0.6 of it.
constexpr float kMaxRingWindowShare = 1.2f;
// The reference finder centres lie 3.5 modules in from the symbol's corners.
constexpr float kFinderCentre = 3.5f;

// Interpolation weight along one axis: (q - origin) / (end - origin) kept in 0 .. 1,
// with anything not above 0 (a not-a-number included) taken as 0.
float AxisFraction(float q, float fOrigin, float fEnd) {
    float f = (q - fOrigin) / (fEnd - fOrigin);
    if (!(f > 0.0f)) return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

// The expected module size between the size at the start of an axis and at its
// end, with the weights the symbol's sizes are interpolated with.
float BlendModule(float fStart, float fEnd, float t) { return ((2.0f - t) * fStart + t * fEnd) * 0.5f; }

QRRect WindowAround(QRPoint c, float w, float h) {
    float fw = w * kAlignmentSearchModules, fh = h * kAlignmentSearchModules;
    return {c.x - fw, c.y - fh, c.x + fw, c.y + fh};
}

}  // namespace

bool CQRCode::BuildMapping() {
    if (m_pImgBinarized == nullptr) return false;
    if (m_nVersion < QR_MIN_VERSION || m_nVersion > QR_MAX_VERSION) return false;
    const std::uint32_t* pCoords = g_AlignmentCoords[m_nVersion - 1];
    // Version 1 has no alignment pattern; its count of 2 leaves every loop below empty.
    m_nAlignCount = m_nVersion == 1 ? 2 : qr::AlignmentCount(m_nVersion);
    const float N = static_cast<float>(m_nDimension);
    const QRPoint TL = m_ptTopLeft, TR = m_ptTopRight, BL = m_ptBottomLeft;

    QRPoint ptModules[4] = {{kFinderCentre, kFinderCentre}, {N - kFinderCentre, kFinderCentre},
                            {kFinderCentre, N - kFinderCentre}, {N - kFinderCentre, N - kFinderCentre}};
    QRPoint ptPixels[4] = {TL, TR, BL, {BL.x + TR.x - TL.x, TR.y + BL.y - TL.y}};
    if (m_bFast) return qr::SolveMapping(ptModules, ptPixels, &m_Mapping);

    QRPoint ptCorner;
    if (!FindFourthCorner(&ptCorner)) {
        Trace("Cannot calculate the 4th point");
        return false;
    }
    ptModules[3] = {N, N};
    ptPixels[3] = ptCorner;
    if (!qr::SolveMapping(ptModules, ptPixels, &m_Mapping)) return false;

    // Patterns along the left column and the top row, between the finder patterns.
    for (int i = 1; i <= m_nAlignCount - 2; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(m_nAlignCount - 1);
        float p = static_cast<float>(pCoords[i]) + 0.5f;
        QRPoint ptLeft{6.5f, p};
        float w = BlendModule(m_fModTopLeftH, m_fModBottomLeftH, t);
        float h = BlendModule(m_fModTopLeftV, m_fModBottomLeftV, t);
        RefineWithAlignment(ptModules, ptLeft, WindowAround(qr::MapPoint(m_Mapping, ptLeft.x, ptLeft.y), w, h));
        QRPoint ptTop{p, 6.5f};
        w = BlendModule(m_fModTopLeftH, m_fModTopRightH, t);
        h = BlendModule(m_fModTopLeftV, m_fModTopRightV, t);
        RefineWithAlignment(ptModules, ptTop, WindowAround(qr::MapPoint(m_Mapping, ptTop.x, ptTop.y), w, h));
    }
    if (m_nVersion == 1) return true;

    // Inner patterns. Those on the anti-diagonal r + c = count - 1 would add nothing
    // that the three finder centres do not already fix, so they are not looked for.
    for (int r = 1; r <= m_nAlignCount - 1; ++r) {
        for (int c = 1; c <= m_nAlignCount - 1; ++c) {
            if (r + c == m_nAlignCount - 1) continue;
            QRPoint ptModule{static_cast<float>(pCoords[r]) + 0.5f, static_cast<float>(pCoords[c]) + 0.5f};
            QRPoint q = qr::MapPoint(m_Mapping, ptModule.x, ptModule.y);
            float w = BlendModule(m_fModTopLeftH, m_fModTopRightH, AxisFraction(q.x, TL.x, TR.x));
            float h = BlendModule(m_fModTopLeftV, m_fModBottomLeftV, AxisFraction(q.y, TL.y, BL.y));
            RefineWithAlignment(ptModules, ptModule, WindowAround(q, w, h));
        }
    }
    return true;
}

void CQRCode::RefineWithAlignment(const QRPoint ptModules[4], QRPoint ptModule, const QRRect& rcWindow) {
    QRPoint ptCentre;
    if (!FindAlignmentPattern(rcWindow, &ptCentre)) return;
    QRPoint ptM[4] = {ptModules[0], ptModules[1], ptModules[2], ptModule};
    QRPoint ptP[4] = {m_ptTopLeft, m_ptTopRight, m_ptBottomLeft, ptCentre};
    qr::QRMapping solved;
    if (qr::SolveMapping(ptM, ptP, &solved)) m_Mapping = qr::AverageMapping(solved, m_Mapping);
}

bool CQRCode::FindAlignmentPattern(const QRRect& rcWindow, QRPoint* pCentre) const {
    if (m_pImgBinarized == nullptr) return false;
    QRRect rc = qr::ClampRect(rcWindow, m_nWidth, m_nHeight);
    // The light ring around the pattern's centre module: its boundary centres on the pattern.
    const std::uint8_t nRingColour = qr::LightValue(m_bInverted != 0);
    CContour contour;
    // The ring's boundary runs some 12 modules round; the window spans 12 modules
    // a side, so a boundary of more than twice its size has leaked out of the ring.
    QRPoint ptSize = qr::RectSize(rc);
    CTraceLimits limits;
    limits.nMaxPoints = qr::RoundPixel(kMaxRingWindowShare * (ptSize.x + ptSize.y));
    // The trace leaves the centroid.
    if (!contour.TraceFromCentre(m_pImgBinarized, m_nWidth, m_nHeight, nRingColour, rc, limits)) return false;
    *pCentre = contour.m_ptCentroid;
    return true;
}
