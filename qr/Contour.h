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
    // Whether the trace keeps its points in m_Points; a caller that reads only the
    // summary (count, box, centroid) spares their storing.
    bool bKeepPoints = true;
};

// CContourMemo: what the boundary walks over one binary image found, by the state
// (pixel and direction) they started from. A walk from the same state follows the
// same boundary, so a remembered walk that closed answers any later one at once,
// whatever its window and limits, and one that was cut off answers a later one
// whose bounds its points already broke. It keeps each walk's summary, not its
// points. The finder keeps one per image and empties it with Reset; one thread.
class CContourMemo {
public:
    struct CWalk {
        std::uint64_t nKey = 0;  // the start state, plus one; 0 marks an empty slot
        std::uint32_t nStamp = 0;
        bool bClosed = false;
        int nPoints = 0;
        int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;  // the box of the points walked
        QRPoint ptCentroid;                                // of a closed walk
    };

    void Reset();
    // The walk remembered from this start, or nullptr.
    const CWalk* Find(int x, int y, int nDirection) const;
    // Remembers a walk from this start, in place of whatever its slot held.
    void Remember(int x, int y, int nDirection, const CWalk& walk);

private:
    static constexpr std::size_t kSlots = 4096;  // a power of two
    static std::uint64_t Key(int x, int y, int nDirection);
    static std::size_t SlotOf(std::uint64_t nKey) { return static_cast<std::size_t>((nKey * 0x9E3779B97F4A7C15ULL) >> 52) & (kSlots - 1); }

    std::vector<CWalk> m_vSlots;
    std::uint32_t m_nStamp = 0;
};

class CContour {
public:
    enum : int {
        ANALYSE_CENTROID = 1,
        ANALYSE_BOUNDS = 4,
    };

    // Both traces leave m_rcBounds and m_ptCentroid as Analyse would set them when
    // they succeed. Given a memo of the same image, they take what it remembers
    // where that decides the outcome, and then leave m_Points empty.

    // Traces the region holding the seed pixel, starting at its boundary pixel
    // nearest to the seed along the four axis directions.
    bool TraceFromSeed(const std::uint8_t* pImage, int nWidth, int nHeight, int nSeedX, int nSeedY,
                       const QRRect& rcWindow, const CTraceLimits& limits = {}, CContourMemo* pMemo = nullptr);

    // Traces a region of colour nColour (0 or 255), starting at the farthest
    // boundary seen on the four axis rays from the window's centre.
    bool TraceFromCentre(const std::uint8_t* pImage, int nWidth, int nHeight, std::uint8_t nColour,
                         const QRRect& rcWindow, const CTraceLimits& limits = {}, CContourMemo* pMemo = nullptr);
    void Analyse(int nFlags);
    // The boundary's length in points, remembered walks included.
    int GetCount() const { return m_nCount; }

    std::vector<QRPoint> m_Points;  // boundary pixels in tracing order; the first appears again at the end
    QRPoint m_ptCentroid;
    QRRect m_rcBounds;

private:
    struct CWindow {
        int x0, y0, x1, y1;
        bool bClosedRight;  // whether x1 and y1 themselves still belong to the window
    };
    bool Follow(const qr::CImageView& image, int nStartX, int nStartY, int nDirection, const CWindow& window,
                const QRRect& rcWindow, const CTraceLimits& limits, CContourMemo* pMemo);

    int m_nCount = 0;
};
