#include "qr/Contour.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "base/Assert.h"
#include "qr/ImageView.h"

namespace {

// The eight neighbours, clockwise from the upper left, with y downward.
constexpr int s_nDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int s_nDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
// Where the search for the next boundary pixel starts after a move in each
// direction: turned back far enough that the region's edge is never skipped.
constexpr int s_nNextBase[8] = {5, 7, 7, 1, 1, 3, 3, 5};

constexpr int kDirUp = 1;
constexpr int kDirRight = 3;
constexpr int kDirDown = 5;
constexpr int kDirLeft = 7;

// The four axis rays a trace starts from, in their order of precedence (on equal
// distances the first one wins), each with the direction the boundary walk then
// starts in.
struct CAxis {
    int dx, dy;
    int nDirection;
};
constexpr CAxis s_Axes[4] = {{0, -1, kDirUp}, {0, 1, kDirDown}, {-1, 0, kDirLeft}, {1, 0, kDirRight}};
// The order the rays are walked in. Any order chooses the same start, since a
// candidate is judged by its distance and then by its ray's precedence; the nearest
// search walks the sideways rays first, which end within a pixel or two from the
// seeds the finder search gives, so that the others can stop at that distance.
constexpr int s_nAllRays[4] = {0, 1, 2, 3};
constexpr int s_nSidewaysFirst[4] = {2, 3, 0, 1};

// Marks "no boundary found yet" for the nearest-boundary start search.
constexpr int kNoDistance = 65535;

struct CStart {
    int x = 0;
    int y = 0;
    int nAxis = 0;
    int nDistance = 0;
};

// Walks the four axis rays from (x, y) in the given order, each while the next
// pixel outward still lies in the closed window x0 .. x1, y0 .. y1 and while a
// boundary there could still be chosen (isWorthWalking), and offers each ray's
// first boundary: the pixel where isBoundary(here, next) holds, with its distance.
template <typename FBoundary, typename FWorth, typename FOffer>
void OfferAxisBoundaries(int x, int y, int x0, int y0, int x1, int y1, const int (&nOrder)[4], FBoundary isBoundary,
                         FWorth isWorthWalking, FOffer offer) {
    for (int nAxis : nOrder) {
        const CAxis& axis = s_Axes[nAxis];
        int nx = x + axis.dx, ny = y + axis.dy;
        for (int nDistance = 0; nx >= x0 && nx <= x1 && ny >= y0 && ny <= y1 && isWorthWalking(nAxis, nDistance);
             ++nDistance) {
            if (isBoundary(nx - axis.dx, ny - axis.dy, nx, ny)) {
                offer(nx - axis.dx, ny - axis.dy, nDistance, nAxis);
                break;
            }
            nx += axis.dx;
            ny += axis.dy;
        }
    }
}

}  // namespace

bool CContour::TraceFromSeed(const std::uint8_t* pImage, int nWidth, int nHeight, int nSeedX, int nSeedY,
                             const QRRect& rcWindow, const CTraceLimits& limits) {
    m_Points.clear();
    const qr::CImageView image(pImage, nWidth, nHeight);
    CWindow window{qr::RoundPixel(rcWindow.left), qr::RoundPixel(rcWindow.top), qr::RoundPixel(rcWindow.right),
                   qr::RoundPixel(rcWindow.bottom), false};
    if (window.x0 < 0 || window.y0 < 0 || window.x1 > nWidth || window.y1 > nHeight) return false;
    if (nSeedX < window.x0 || nSeedX >= window.x1 || nSeedY < window.y0 || nSeedY >= window.y1) return false;

    // The nearest place on the four rays where the colour changes.
    CStart best;
    best.nDistance = kNoDistance;
    auto beatsBest = [&](int nAxis, int nDistance) {
        return nDistance < best.nDistance || (nDistance == best.nDistance && nAxis < best.nAxis);
    };
    OfferAxisBoundaries(
        nSeedX, nSeedY, window.x0, window.y0, window.x1, window.y1, s_nSidewaysFirst,
        [&](int x, int y, int nx, int ny) { return image.At(x, y) != image.At(nx, ny); }, beatsBest,
        [&](int x, int y, int nDistance, int nAxis) {
            if (beatsBest(nAxis, nDistance)) best = {x, y, nAxis, nDistance};
        });
    if (best.nDistance == kNoDistance) return false;
    return Follow(image, best.x, best.y, s_Axes[best.nAxis].nDirection, window, rcWindow, limits);
}

bool CContour::TraceFromCentre(const std::uint8_t* pImage, int nWidth, int nHeight, std::uint8_t nColour,
                               const QRRect& rcWindow, const CTraceLimits& limits) {
    m_Points.clear();
    const qr::CImageView image(pImage, nWidth, nHeight);
    QRPoint ptSize = qr::RectSize(rcWindow);
    int cx = qr::RoundPixel((rcWindow.left + rcWindow.right) * 0.5f - 0.5f);
    int cy = qr::RoundPixel((rcWindow.top + rcWindow.bottom) * 0.5f - 0.5f);
    int w = qr::RoundPixel(ptSize.x - 0.5f);
    int h = qr::RoundPixel(ptSize.y - 0.5f);
    if (cx == qr::kFarOutside || cy == qr::kFarOutside || w == qr::kFarOutside || h == qr::kFarOutside) return false;
    CWindow window{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, true};
    if (window.x0 < 0 || window.y0 < 0 || window.x1 > nWidth || window.y1 > nHeight) return false;

    // The farthest place on the four rays where the colour ends.
    CStart best;
    best.nDistance = 0;
    OfferAxisBoundaries(
        cx, cy, window.x0, window.y0, window.x1, window.y1, s_nAllRays,
        [&](int x, int y, int nx, int ny) { return image.At(x, y) == nColour && image.At(nx, ny) != nColour; },
        [](int, int) { return true; },
        [&](int x, int y, int nDistance, int nAxis) {
            if (nDistance > best.nDistance) best = {x, y, nAxis, nDistance};
        });
    if (best.nDistance == 0) return false;
    return Follow(image, best.x, best.y, s_Axes[best.nAxis].nDirection, window, rcWindow, limits);
}

namespace {

// The walk of Follow over a window in pixels that are all inside (kChecked false)
// or partly at the image's border (kChecked true, every neighbour read checked).
// wx0 .. wx1 and wy0 .. wy1 are the window's pixels, half-open.
template <bool kChecked>
bool WalkBoundary(const qr::CImageView& image, int x, int y, int d, int wx0, int wy0, int wx1, int wy1,
                  const CTraceLimits& limits, long long nMaxSteps, std::vector<QRPoint>& vPoints, QRRect& rcBounds) {
    const std::ptrdiff_t nRow = image.Width();
    const int nColour = image.At(x, y);
    // The pixel's place, moved along with the walk where no read needs a check.
    const std::uint8_t* p = kChecked ? nullptr : image.PixelPointer(x, y);
    auto sameNeighbours = [&]() -> unsigned {
        if constexpr (kChecked) {
            return image.NeighboursEqualTo(x, y, nColour);
        } else {
            const std::uint8_t* pAbove = p - nRow;
            const std::uint8_t* pBelow = p + nRow;
            return static_cast<unsigned>(pAbove[-1] == nColour) | static_cast<unsigned>(pAbove[0] == nColour) << 1 |
                   static_cast<unsigned>(pAbove[1] == nColour) << 2 | static_cast<unsigned>(p[1] == nColour) << 3 |
                   static_cast<unsigned>(pBelow[1] == nColour) << 4 | static_cast<unsigned>(pBelow[0] == nColour) << 5 |
                   static_cast<unsigned>(pBelow[-1] == nColour) << 6 | static_cast<unsigned>(p[-1] == nColour) << 7;
        }
    };
    const unsigned nWindowWidth = static_cast<unsigned>(wx1 - wx0), nWindowHeight = static_cast<unsigned>(wy1 - wy0);
    // The extreme points so far, against the limits of the box.
    int nMinX = INT_MAX, nMaxX = INT_MIN, nMinY = INT_MAX, nMaxY = INT_MIN;
    bool bFirstSet = false;
    int nFirstX = 0, nFirstY = 0, nFirstD = 0;
    for (long long nStep = 0; nStep < nMaxSteps; ++nStep) {
        // The first of directions d + 1 .. d + 7 (turning clockwise) whose neighbour
        // has the region's colour; none leaves the walk where it is.
        const unsigned nSame = sameNeighbours();
        const unsigned nTurned = ((nSame >> d) | (nSame << (8 - d))) & 0xFEu;
        if (nTurned != 0) {
            const int n = (d + std::countr_zero(nTurned)) & 7;
            x += s_nDx[n];
            y += s_nDy[n];
            if constexpr (!kChecked) p += s_nDy[n] * nRow + s_nDx[n];
            d = s_nNextBase[n];
            vPoints.push_back({static_cast<float>(x), static_cast<float>(y)});
            nMinX = std::min(nMinX, x), nMaxX = std::max(nMaxX, x);
            nMinY = std::min(nMinY, y), nMaxY = std::max(nMaxY, y);
            if (std::max(nMaxX, limits.nCoverRight) - std::min(nMinX, limits.nCoverLeft) > limits.nMaxWidth ||
                std::max(nMaxY, limits.nCoverBottom) - std::min(nMinY, limits.nCoverTop) > limits.nMaxHeight)
                return false;
            if (static_cast<long long>(vPoints.size()) > limits.nMaxPoints) return false;
        }
        if (bFirstSet && x == nFirstX && y == nFirstY && d == nFirstD) {
            if (vPoints.empty()) return false;
            rcBounds = {static_cast<float>(nMinX), static_cast<float>(nMinY), static_cast<float>(nMaxX),
                        static_cast<float>(nMaxY)};
            return true;
        }
        if (static_cast<unsigned>(x - wx0) >= nWindowWidth || static_cast<unsigned>(y - wy0) >= nWindowHeight) return false;
        if (!bFirstSet) {
            bFirstSet = true;
            nFirstX = x;
            nFirstY = y;
            nFirstD = d;
        }
    }
    return false;
}

}  // namespace

bool CContour::Follow(const qr::CImageView& image, int nStartX, int nStartY, int nDirection, const CWindow& window,
                      const QRRect& rcWindow, const CTraceLimits& limits) {
    QRPoint ptSize = qr::RectSize(rcWindow);
    int nReserve = qr::RoundPixel(ptSize.x + ptSize.y - 0.5f);
    if (nReserve > 0) m_Points.reserve(2 * static_cast<std::size_t>(nReserve));

    // A boundary visits each window pixel in at most eight directions before it
    // must repeat a state; a walk longer than that can never close and is cut off.
    long long nWindowPixels =
        static_cast<long long>(window.x1 - window.x0 + 2) * static_cast<long long>(window.y1 - window.y0 + 2);
    long long nMaxSteps = 8 * nWindowPixels + 8;

    // The window's pixels, half-open; its right and bottom edges belong to it when closed.
    const int wx0 = window.x0, wy0 = window.y0;
    const int wx1 = window.bClosedRight ? window.x1 + 1 : window.x1;
    const int wy1 = window.bClosedRight ? window.y1 + 1 : window.y1;
    // The walk reads neighbours only around pixels of the window (the start, and
    // every pixel it moves to while it stays inside), so a window one pixel clear of
    // the image's border needs no check on any read.
    const bool bClear = wx0 >= 1 && wy0 >= 1 && wx1 <= image.Width() - 1 && wy1 <= image.Height() - 1 &&
                        nStartX >= wx0 && nStartX < wx1 && nStartY >= wy0 && nStartY < wy1;
    if (bClear)
        return WalkBoundary<false>(image, nStartX, nStartY, nDirection, wx0, wy0, wx1, wy1, limits, nMaxSteps, m_Points,
                                   m_rcBounds);
    return WalkBoundary<true>(image, nStartX, nStartY, nDirection, wx0, wy0, wx1, wy1, limits, nMaxSteps, m_Points,
                              m_rcBounds);
}

void CContour::Analyse(int nFlags) {
    ASSERT(!m_Points.empty());
    if (m_Points.empty()) return;
    if (nFlags & ANALYSE_CENTROID) {
        float fSumX = 0.0f, fSumY = 0.0f;
        for (const QRPoint& pt : m_Points) {
            fSumX += pt.x;
            fSumY += pt.y;
        }
        float fScale = 1.0f / static_cast<float>(m_Points.size());
        m_ptCentroid = {fSumX * fScale, fSumY * fScale};
    }
    if (nFlags & ANALYSE_BOUNDS) {
        QRRect rc{1.0e10f, 1.0e10f, 0.0f, 0.0f};
        for (const QRPoint& pt : m_Points) {
            if (pt.x <= rc.left) rc.left = pt.x;
            if (pt.x >= rc.right) rc.right = pt.x;
            if (pt.y <= rc.top) rc.top = pt.y;
            if (pt.y >= rc.bottom) rc.bottom = pt.y;
        }
        m_rcBounds = rc;
    }
}
