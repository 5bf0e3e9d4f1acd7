#pragma once
// Plane geometry of the QR locator: points and rectangles in pixel coordinates
// (x to the right, y downward), line segments, and the projective mapping from
// module coordinates to pixels. Free functions without state, usable from any
// thread.

#include <cstdint>

struct QRPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct QRRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A line segment with the dark colour it looks for in a binary image.
struct QRSegment {
    QRPoint p0;
    QRPoint p1;
    bool bHorizontal = false;  // |dy| < |dx|: stepped along x when rasterised
    std::uint8_t nColour = 0;
};

inline QRPoint operator+(QRPoint a, QRPoint b) { return {a.x + b.x, a.y + b.y}; }
inline QRPoint operator-(QRPoint a, QRPoint b) { return {a.x - b.x, a.y - b.y}; }
inline QRPoint operator*(QRPoint a, float f) { return {a.x * f, a.y * f}; }
inline bool operator==(QRPoint a, QRPoint b) { return a.x == b.x && a.y == b.y; }

namespace qr {

// Pixel index of a coordinate: add 0.5 and truncate toward zero. Values far
// outside any frame (and not-a-number) come back as kFarOutside, so callers that
// compare with the frame size reject them without an undefined conversion.
constexpr int kFarOutside = -(1 << 24);
constexpr float kMaxPixelCoordinate = 1.0e7f;  // no frame comes near this
inline int RoundPixel(float f) {
    float fShifted = f + 0.5f;
    if (!(fShifted > -kMaxPixelCoordinate && fShifted < kMaxPixelCoordinate)) return kFarOutside;
    return static_cast<int>(fShifted);
}

// Length computed in double precision, returned as single precision.
float VectorLength(QRPoint v);
// v scaled to unit length; a zero vector stays zero.
QRPoint Normalised(QRPoint v);

// (right - left, bottom - top), or (0, 0) for an empty rectangle.
QRPoint RectSize(const QRRect& rc);
QRPoint RectCentre(const QRRect& rc);
// Longer diagonal first: the order of the finder pattern list.
bool RectDiagonalGreater(const QRRect& a, const QRRect& b);
// Whether outer covers inner (edges may coincide).
bool RectContains(const QRRect& rcOuter, const QRRect& rcInner);
// Whether the pixel lies in the half-open rectangle left <= x < right, top <= y < bottom.
bool RectHoldsPixel(const QRRect& rc, int x, int y);
// The rectangle moved so that its centre is pt; its size is kept.
QRRect RectCentreOn(const QRRect& rc, QRPoint pt);
// Coordinates pulled into 0 .. width - 1 and 0 .. height - 1, judged by their rounding.
QRRect ClampRect(const QRRect& rc, int nWidth, int nHeight);

QRSegment MakeSegment(QRPoint p0, QRPoint p1, std::uint8_t nColour);
// Intersection of the infinite lines through a and b; false when they are parallel.
bool IntersectLines(const QRSegment& a, const QRSegment& b, QRPoint* pResult);

// Nine coefficients h0 .. h8 of a projective mapping; h8 is 1 after a solve.
struct QRMapping {
    float h[9] = {};
};

// The mapping that takes the four module points to the four pixel points. False
// when the points are degenerate (a zero pivot); pMapping is then left as it was.
bool SolveMapping(const QRPoint ptModules[4], const QRPoint ptPixels[4], QRMapping* pMapping);
QRPoint MapPoint(const QRMapping& mapping, float u, float v);
QRMapping AverageMapping(const QRMapping& a, const QRMapping& b);

}  // namespace qr
