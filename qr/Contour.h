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

class CContour {
public:
    enum : int {
        ANALYSE_CENTROID = 1,
        ANALYSE_BOUNDS = 4,
    };

    // Traces the region holding the seed pixel, starting at its boundary pixel
    // nearest to the seed along the four axis directions. A boundary longer than
    // nMaxPoints fails as soon as it is seen to be (callers that know how long the
    // shape they look for can be save the rest of the walk).
    bool TraceFromSeed(const std::uint8_t* pImage, int nWidth, int nHeight, int nSeedX, int nSeedY,
                       const QRRect& rcWindow, int nMaxPoints = kUnlimited);

    static constexpr int kUnlimited = 0x7FFFFFFF;
    // Traces a region of colour nColour (0 or 255), starting at the farthest
    // boundary seen on the four axis rays from the window's centre.
    bool TraceFromCentre(const std::uint8_t* pImage, int nWidth, int nHeight, std::uint8_t nColour,
                         const QRRect& rcWindow, int nMaxPoints = kUnlimited);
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
                const QRRect& rcWindow, int nMaxPoints);
};
