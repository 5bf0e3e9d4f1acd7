// Outer corner search: the symbol's bottom-right corner as the intersection of
// two edge lines pushed out until they clear the symbol's dark modules.

#include <cmath>

#include "base/Assert.h"
#include "qr/QRCode.h"

namespace {


float Distance(QRPoint a, QRPoint b) { return qr::VectorLength(a - b); }

}  // namespace

bool CQRCode::FindFourthCorner(QRPoint* pCorner) {
    ASSERT(m_pImgBinarized);
    if (m_pImgBinarized == nullptr) return false;
    const QRPoint TL = m_ptTopLeft, TR = m_ptTopRight, BL = m_ptBottomLeft;
    const std::uint8_t nDark = DarkPixel();
    // Through the bottom-left centre parallel to the top edge, and through the
    // top-right centre parallel to the left edge.
    QRSegment s1 = qr::MakeSegment(BL, BL + TR - TL, nDark);
    QRSegment s2 = qr::MakeSegment(TR, TR + BL - TL, nDark);
    QRPoint ptMeet;
    // Collinear finder centres make both lines parallel: there is no corner.
    if (!qr::IntersectLines(s1, s2, &ptMeet)) return false;
    s1 = qr::MakeSegment(BL, ptMeet, nDark);
    s2 = qr::MakeSegment(TR, ptMeet, nDark);
    if (!RefineEdgeLine(s1, TL, m_fEdgeSearchModules * m_fModBottomLeftV)) return false;
    if (!RefineEdgeLine(s2, TL, m_fEdgeSearchModules * m_fModTopRightH)) return false;
    // Refined lines that came out parallel have no corner either.
    return qr::IntersectLines(s1, s2, pCorner);
}

bool CQRCode::SegmentTouchesColour(const QRSegment& segment) const {
    const qr::CImageView image = Binary();
    if (image.IsEmpty()) return false;
    auto touches = [&](float x, float y) { return image.AtPoint({x, y}) == segment.nColour; };
    const QRPoint p0 = segment.p0, p1 = segment.p1;
    if (p0 == p1) return touches(p0.x, p0.y);
    // Step one pixel at a time along the segment's longer axis. Points outside the
    // frame are skipped, so the steps are limited to the frame's extent: a segment
    // reaching far beyond the picture costs no more than one that ends at its border.
    const bool bAlongX = segment.bHorizontal;
    float fFrom = bAlongX ? std::fmin(p0.x, p1.x) : std::fmin(p0.y, p1.y);
    float fTo = bAlongX ? std::fmax(p0.x, p1.x) : std::fmax(p0.y, p1.y);
    float fExtent = static_cast<float>(bAlongX ? m_nWidth : m_nHeight);
    if (!(fTo >= -1.0f && fFrom <= fExtent)) return false;
    float fFirst = fFrom < -1.0f ? std::ceil(-1.0f - fFrom) : 0.0f;
    float fLast = std::floor(std::fmin(fTo, fExtent) - fFrom);
    for (float k = fFirst; k <= fLast; k += 1.0f) {
        float s = fFrom + k;
        bool bHit = bAlongX ? touches(s, (p1.y - p0.y) * (s - p0.x) / (p1.x - p0.x) + p0.y)
                            : touches((s - p0.y) * (p1.x - p0.x) / (p1.y - p0.y) + p0.x, s);
        if (bHit) return true;
    }
    return false;
}

namespace {

// A line moved parallel to itself, each end on its own, along the outward normal.
// Each half of the line is tested on its own, so the two ends move separately and
// the line can tilt to follow a symbol seen in perspective.
struct CMovingLine {
    const CQRCode& reader;
    QRPoint P0, P1;  // where the ends started
    QRPoint n;       // unit normal, outward
    std::uint8_t nColour;

    // The line with its ends a and b pixels out; whether each half touches dark.
    QRSegment At(float a, float b, bool* pFirst, bool* pSecond) const {
        QRPoint Q0 = P0 + n * a, Q1 = P1 + n * b;
        QRPoint ptMid = (Q0 + Q1) * 0.5f;
        *pFirst = reader.SegmentTouchesColour(qr::MakeSegment(Q0, ptMid, nColour));
        *pSecond = reader.SegmentTouchesColour(qr::MakeSegment(ptMid, Q1, nColour));
        return qr::MakeSegment(Q0, Q1, nColour);
    }

    // Push out: the end whose half still touches dark moves one pixel further.
    // Every round moves an end, so this ends after at most 2 * (limit + 1) rounds.
    // Returns the last line that touched (the start line when none did).
    QRSegment PushOut(const QRSegment& start, float fLimit) const {
        QRSegment S = start;
        float s0 = 0.0f, s1 = 0.0f;
        while (s1 <= fLimit) {
            bool t0 = false, t1 = false;
            QRSegment tried = At(s0, s1, &t0, &t1);
            if (!t0 && !t1) break;
            if (t0) s0 += 1.0f;
            if (t1) s1 += 1.0f;
            S = tried;
            if (s0 > fLimit) break;
        }
        return S;
    }

    // Pull back: alternately try each end one pixel inward and keep the move where
    // the line stays clear, until neither end moves any more: the pair of offsets
    // repeats the pair of two steps earlier. A line resting on a ragged edge can
    // also swing between two positions; a repeat of four steps earlier ends that.
    // An end may come back inside the line it started on, where a slanted symbol's
    // corner lies inside the parallelogram of the three centres, but by no more
    // than the limit: offsets leaving -limit .. limit end it (the line has lost the
    // symbol), and a step count no settling line needs bounds whatever else the
    // image holds. False when the line ends beyond the limit.
    bool PullBack(float fLimit, float a, float b, QRSegment* pLine) const {
        const int nMaxPullSteps = 8 * (static_cast<int>(fLimit) + 2);
        QRPoint ptHistory[4] = {};  // (a, b) one to four steps ago, newest first
        bool bMoveFirst = true;
        bool bSettled = false;
        for (int nStep = 0; nStep < nMaxPullSteps && !bSettled; ++nStep) {
            if (bMoveFirst)
                a -= 1.0f;
            else
                b -= 1.0f;
            bool t0 = false, t1 = false;
            *pLine = At(a, b, &t0, &t1);
            if (t0) a += 1.0f;
            if (t1) b += 1.0f;
            bMoveFirst = !bMoveFirst;
            QRPoint ptNow{a, b};
            bSettled = ptNow == ptHistory[1] || (nStep >= 3 && ptNow == ptHistory[3]);
            for (int k = 3; k > 0; --k) ptHistory[k] = ptHistory[k - 1];
            ptHistory[0] = ptNow;
            if (std::fabs(a) > fLimit || std::fabs(b) > fLimit) return false;
        }
        return true;
    }
};

}  // namespace

bool CQRCode::RefineEdgeLine(QRSegment& segment, QRPoint ptReference, float fLimit) const {
    const QRPoint P0 = segment.p0, P1 = segment.p1;
    if (P0 == P1 || !(fLimit >= 0.0f)) return false;
    if (fLimit == 0.0f) return true;

    // The normal that points away from the reference (top-left) centre: outward.
    QRPoint d = P1 - P0;
    QRPoint n{d.y, -d.x};
    if (!((ptReference.x - P0.x) * d.y + (ptReference.y - P0.y) * (-d.x) < 0.0f)) n = n * -1.0f;
    CMovingLine line{*this, P0, P1, qr::Normalised(n), segment.nColour};

    QRSegment S = line.PushOut(segment, fLimit);
    if (!line.PullBack(fLimit, Distance(S.p0, P0), Distance(S.p1, P1), &S)) return false;
    segment = qr::MakeSegment(S.p0, S.p1, segment.nColour);
    return true;
}
