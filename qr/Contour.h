#pragma once
// CContour: the boundary of a connected one-colour region of a binary image,
// followed pixel by pixel with the 8-neighbour rule, and its summary (centroid,
// bounding box). The finder pattern search confirms candidates with it and the
// alignment pattern search locates centres with it. A trace never leaves its
// window, so its cost is bounded by the window the caller chose. Owned by one
// thread at a time.

#include <cstdint>
#include <vector>

#include "qr/Geometry.h"
#include "qr/ImageView.h"

// What a caller that knows the shape it looks for can bound a contour trace by: a
// boundary longer than nMaxPoints, or one whose points spread wider than nMaxWidth
// or higher than nMaxHeight pixels, fails as soon as it is seen to, and the rest of
// the walk is saved. When the boundary's box must cover a known box to be of use,
// that box counts towards the spread from the start.
struct CTraceLimits {
    static constexpr int kUnlimited = 0x7FFFFFFF;
    int nMaxPoints = kUnlimited;
    int nMaxWidth = kUnlimited;
    int nMaxHeight = kUnlimited;
    int nCoverLeft = kUnlimited, nCoverTop = kUnlimited;
    int nCoverRight = -kUnlimited, nCoverBottom = -kUnlimited;
};

class CContour {
public:
    enum : int {
        ANALYSE_CENTROID = 1,
        ANALYSE_BOUNDS = 4,
    };

    // Both traces leave m_rcBounds as Analyse(ANALYSE_BOUNDS) would set it when they succeed.

    // Traces the region holding the seed pixel, starting at its boundary pixel
    // nearest to the seed along the four axis directions.
    bool TraceFromSeed(const std::uint8_t* pImage, int nWidth, int nHeight, int nSeedX, int nSeedY,
                       const QRRect& rcWindow, const CTraceLimits& limits = {});

    // Traces a region of colour nColour (0 or 255), starting at the farthest
    // boundary seen on the four axis rays from the window's centre.
    bool TraceFromCentre(const std::uint8_t* pImage, int nWidth, int nHeight, std::uint8_t nColour,
                         const QRRect& rcWindow, const CTraceLimits& limits = {});
    void Analyse(int nFlags);
    int GetCount() const { return static_cast<int>(m_Points.size()); }

    std::vector<QRPoint> m_Points;  // boundary pixels in tracing order; the first appears again at the end
    QRPoint m_ptCentroid;
    QRRect m_rcBounds;

private:
    struct CWindow {
        int x0, y0, x1, y1;
        bool bClosedRight;  // whether x1 and y1 themselves still belong to the window
    };
    bool Follow(const qr::CImageView& image, int nStartX, int nStartY, int nDirection, const CWindow& window,
                const QRRect& rcWindow, const CTraceLimits& limits);
};
