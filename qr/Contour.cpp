#include "qr/Contour.h"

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

// The four axis rays a trace starts from, in the order they are tried (on equal
// distances the first one wins), each with the direction the boundary walk then
// starts in.
struct CAxis {
    int dx, dy;
    int nDirection;
};
constexpr CAxis s_Axes[4] = {{0, -1, kDirUp}, {0, 1, kDirDown}, {-1, 0, kDirLeft}, {1, 0, kDirRight}};

// Marks "no boundary found yet" for the nearest-boundary start search.
constexpr int kNoDistance = 65535;

struct CStart {
    int x = 0;
    int y = 0;
    int nDirection = 0;
    int nDistance = 0;
};

// Walks the four axis rays from (x, y), each while the next pixel outward still
// lies in the closed window x0 .. x1, y0 .. y1, and offers every ray's first
// boundary: the pixel where isBoundary(here, next) holds, with its distance.
template <typename FBoundary, typename FOffer>
void OfferAxisBoundaries(int x, int y, int x0, int y0, int x1, int y1, FBoundary isBoundary, FOffer offer) {
    for (const CAxis& axis : s_Axes) {
        int nx = x + axis.dx, ny = y + axis.dy;
        for (int nDistance = 0; nx >= x0 && nx <= x1 && ny >= y0 && ny <= y1; ++nDistance) {
            if (isBoundary(nx - axis.dx, ny - axis.dy, nx, ny)) {
                offer(nx - axis.dx, ny - axis.dy, nDistance, axis.nDirection);
                break;
            }
            nx += axis.dx;
            ny += axis.dy;
        }
    }
}

}  // namespace

bool CContour::TraceFromSeed(const std::uint8_t* pImage, int nWidth, int nHeight, int nSeedX, int nSeedY,
                             const QRRect& rcWindow, int nMaxPoints) {
    m_Points.clear();
    const qr::CImageView image(pImage, nWidth, nHeight);
    CWindow window{qr::RoundPixel(rcWindow.left), qr::RoundPixel(rcWindow.top), qr::RoundPixel(rcWindow.right),
                   qr::RoundPixel(rcWindow.bottom), false};
    if (window.x0 < 0 || window.y0 < 0 || window.x1 > nWidth || window.y1 > nHeight) return false;
    if (nSeedX < window.x0 || nSeedX >= window.x1 || nSeedY < window.y0 || nSeedY >= window.y1) return false;

    // The nearest place on the four rays where the colour changes.
    CStart best;
    best.nDistance = kNoDistance;
    OfferAxisBoundaries(
        nSeedX, nSeedY, window.x0, window.y0, window.x1, window.y1,
        [&](int x, int y, int nx, int ny) { return image.At(x, y) != image.At(nx, ny); },
        [&](int x, int y, int nDistance, int nDirection) {
            if (nDistance < best.nDistance) best = {x, y, nDirection, nDistance};
        });
    if (best.nDistance == kNoDistance) return false;
    return Follow(image, best.x, best.y, best.nDirection, window, rcWindow, nMaxPoints);
}

bool CContour::TraceFromCentre(const std::uint8_t* pImage, int nWidth, int nHeight, std::uint8_t nColour,
                               const QRRect& rcWindow, int nMaxPoints) {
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
        cx, cy, window.x0, window.y0, window.x1, window.y1,
        [&](int x, int y, int nx, int ny) { return image.At(x, y) == nColour && image.At(nx, ny) != nColour; },
        [&](int x, int y, int nDistance, int nDirection) {
            if (nDistance > best.nDistance) best = {x, y, nDirection, nDistance};
        });
    if (best.nDistance == 0) return false;
    return Follow(image, best.x, best.y, best.nDirection, window, rcWindow, nMaxPoints);
}

bool CContour::Follow(const qr::CImageView& image, int nStartX, int nStartY, int nDirection, const CWindow& window,
                      const QRRect& rcWindow, int nMaxPoints) {
    const int nColour = image.At(nStartX, nStartY);
    QRPoint ptSize = qr::RectSize(rcWindow);
    int nReserve = qr::RoundPixel(ptSize.x + ptSize.y - 0.5f);
    if (nReserve > 0) m_Points.reserve(2 * static_cast<std::size_t>(nReserve));

    // A boundary visits each window pixel in at most eight directions before it
    // must repeat a state; a walk longer than that can never close and is cut off.
    long long nWindowPixels =
        static_cast<long long>(window.x1 - window.x0 + 2) * static_cast<long long>(window.y1 - window.y0 + 2);
    long long nMaxSteps = 8 * nWindowPixels + 8;

    // Neighbour offsets, for pixels away from the image border.
    std::ptrdiff_t nOffset[8];
    for (int n = 0; n < 8; ++n) nOffset[n] = image.NeighbourOffset(s_nDx[n], s_nDy[n]);

    int x = nStartX, y = nStartY, d = nDirection;
    bool bFirstSet = false;
    int nFirstX = 0, nFirstY = 0, nFirstD = 0;
    for (long long nStep = 0; nStep < nMaxSteps; ++nStep) {
        const bool bInterior = image.HoldsNeighbours(x, y);
        const std::uint8_t* pHere = bInterior ? image.Neighbourhood(x, y) : nullptr;
        for (int k = 1; k < 8; ++k) {
            int n = (d + k) & 7;
            int nNeighbour = bInterior ? pHere[nOffset[n]] : image.At(x + s_nDx[n], y + s_nDy[n]);
            if (nNeighbour == nColour) {
                x += s_nDx[n];
                y += s_nDy[n];
                d = s_nNextBase[n];
                m_Points.push_back({static_cast<float>(x), static_cast<float>(y)});
                break;
            }
        }
        if (static_cast<long long>(m_Points.size()) > nMaxPoints) return false;
        if (bFirstSet && x == nFirstX && y == nFirstY && d == nFirstD) return !m_Points.empty();
        bool bOutside = window.bClosedRight
                            ? (x < window.x0 || x > window.x1 || y < window.y0 || y > window.y1)
                            : (x < window.x0 || x >= window.x1 || y < window.y0 || y >= window.y1);
        if (bOutside) return false;
        if (!bFirstSet) {
            bFirstSet = true;
            nFirstX = x;
            nFirstY = y;
            nFirstD = d;
        }
    }
    return false;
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
