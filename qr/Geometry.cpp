#include "qr/Geometry.h"

#include <cmath>
#include <utility>

#include "base/Assert.h"

namespace qr {

float VectorLength(QRPoint v) {
    double dx = v.x;
    double dy = v.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

QRPoint Normalised(QRPoint v) {
    double dLength = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
    if (dLength == 0.0) return v;
    float fScale = static_cast<float>(1.0 / dLength);
    return v * fScale;
}

QRPoint RectSize(const QRRect& rc) {
    if (rc.left >= rc.right || rc.top >= rc.bottom) return {0.0f, 0.0f};
    return {rc.right - rc.left, rc.bottom - rc.top};
}

QRPoint RectCentre(const QRRect& rc) { return {(rc.left + rc.right) * 0.5f, (rc.top + rc.bottom) * 0.5f}; }

bool RectDiagonalGreater(const QRRect& a, const QRRect& b) {
    return VectorLength(RectSize(a)) > VectorLength(RectSize(b));
}

bool RectContains(const QRRect& rcOuter, const QRRect& rcInner) {
    return rcOuter.left <= rcInner.left && rcOuter.right >= rcInner.right && rcOuter.top <= rcInner.top &&
           rcOuter.bottom >= rcInner.bottom;
}

bool RectHoldsPixel(const QRRect& rc, int x, int y) {
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    return rc.left <= fx && fx < rc.right && rc.top <= fy && fy < rc.bottom;
}

QRRect RectCentreOn(const QRRect& rc, QRPoint pt) {
    QRPoint ptHalf = RectSize(rc) * 0.5f;
    return {pt.x - ptHalf.x, pt.y - ptHalf.y, pt.x + ptHalf.x, pt.y + ptHalf.y};
}

namespace {
float ClampCoordinate(float f, int nSize) {
    int n = RoundPixel(f);
    if (n < 0) return 0.0f;
    if (n >= nSize) return static_cast<float>(nSize - 1);
    return f;
}
}  // namespace

QRRect ClampRect(const QRRect& rc, int nWidth, int nHeight) {
    return {ClampCoordinate(rc.left, nWidth), ClampCoordinate(rc.top, nHeight), ClampCoordinate(rc.right, nWidth),
            ClampCoordinate(rc.bottom, nHeight)};
}

QRSegment MakeSegment(QRPoint p0, QRPoint p1, std::uint8_t nColour) {
    QRSegment seg;
    seg.p0 = p0;
    seg.p1 = p1;
    seg.bHorizontal = std::fabs(static_cast<double>(p0.y) - p1.y) < std::fabs(static_cast<double>(p0.x) - p1.x);
    seg.nColour = nColour;
    return seg;
}

bool IntersectLines(const QRSegment& a, const QRSegment& b, QRPoint* pResult) {
    float adx = a.p1.x - a.p0.x;
    float ady = a.p1.y - a.p0.y;
    float bdx = b.p1.x - b.p0.x;
    float bdy = b.p1.y - b.p0.y;
    float P = bdx * ady;
    float Q = adx * bdy;
    if (P == Q) return false;
    // Both lines written as y = y0 + (x - x0) * dy / dx and set equal, multiplied
    // through by adx * bdx so that vertical lines need no special case for X.
    float X = (P * a.p0.x - adx * bdx * a.p0.y - Q * b.p0.x + adx * bdx * b.p0.y) / (P - Q);
    float Y;
    // Y from the flatter of the two lines, where dividing by its dx is best conditioned.
    if (a.p0.x != a.p1.x && std::fabs(static_cast<double>(Q)) > std::fabs(static_cast<double>(P)))
        Y = (X - a.p0.x) * ady / adx + a.p0.y;
    else
        Y = (X - b.p0.x) * bdy / bdx + b.p0.y;
    pResult->x = X;
    pResult->y = Y;
    return true;
}

bool SolveMapping(const QRPoint ptModules[4], const QRPoint ptPixels[4], QRMapping* pMapping) {
    // Each correspondence (u, v) -> (X, Y) gives two linear equations in h0 .. h8:
    // h0 u + h1 v + h2 - X (h6 u + h7 v + h8) = 0, and likewise for Y with h3 .. h5.
    float A[8][9];
    for (int k = 0; k < 4; ++k) {
        float u = ptModules[k].x, v = ptModules[k].y;
        float X = ptPixels[k].x, Y = ptPixels[k].y;
        float rowX[9] = {u, v, 1.0f, 0.0f, 0.0f, 0.0f, -X * u, -X * v, -X};
        float rowY[9] = {0.0f, 0.0f, 0.0f, u, v, 1.0f, -Y * u, -Y * v, -Y};
        for (int c = 0; c < 9; ++c) {
            A[2 * k][c] = rowX[c];
            A[2 * k + 1][c] = rowY[c];
        }
    }
    for (int j = 0; j < 8; ++j) {
        int nPivot = j;
        for (int i = j + 1; i < 8; ++i) {
            if (std::fabs(static_cast<double>(A[i][j])) > std::fabs(static_cast<double>(A[nPivot][j]))) nPivot = i;
        }
        ASSERT(A[nPivot][j] != 0.0f);
        // A zero pivot means three of the points are collinear: no mapping exists.
        if (A[nPivot][j] == 0.0f) return false;
        if (nPivot != j) std::swap(A[nPivot], A[j]);
        for (int i = j + 1; i < 8; ++i) {
            float fFactor = A[i][j] / A[j][j];
            for (int k = 0; k < 9; ++k) A[i][k] -= A[j][k] * fFactor;
        }
    }
    QRMapping result;
    result.h[8] = 1.0f;
    for (int i = 7; i >= 0; --i) {
        float s = 0.0f;
        for (int k = i + 1; k < 9; ++k) s += A[i][k] * result.h[k];
        result.h[i] = (-1.0f / A[i][i]) * s;
    }
    *pMapping = result;
    return true;
}

QRPoint MapPoint(const QRMapping& m, float u, float v) {
    float w = m.h[6] * u + m.h[7] * v + m.h[8];
    float fInverse = 1.0f / w;
    return {(m.h[0] * u + m.h[1] * v + m.h[2]) * fInverse, (m.h[3] * u + m.h[4] * v + m.h[5]) * fInverse};
}

QRMapping AverageMapping(const QRMapping& a, const QRMapping& b) {
    QRMapping result;
    for (int k = 0; k < 9; ++k) result.h[k] = (a.h[k] + b.h[k]) * 0.5f;
    return result;
}

}  // namespace qr
