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
                             const QRRect& rcWindow, const CTraceLimits& limits, CContourMemo* pMemo) {
    m_Points.clear();
    m_nCount = 0;
    const qr::CImageView image(pImage, nWidth, nHeight);
    CWindow window{qr::RoundPixel(rcWindow.left), qr::RoundPixel(rcWindow.top), qr::RoundPixel(rcWindow.right),
                   qr::RoundPixel(rcWindow.bottom), false};
    if (window.x0 < 0 || window.y0 < 0 || window.x1 > nWidth || window.y1 > nHeight) return false;
    if (nSeedX < window.x0 || nSeedX >= window.x1 || nSeedY < window.y0 || nSeedY >= window.y1) return false;

    // Where the seed's left neighbour differs, as it does for every seed the finder
    // gives, the seed itself is the nearest boundary pixel, at distance 0 on the left
    // ray; of the rays that can tie with it, the upward and then the downward one
    // take precedence.
    const int nSeed = image.At(nSeedX, nSeedY);
    if (nSeedX - 1 >= window.x0 && image.At(nSeedX - 1, nSeedY) != nSeed) {
        int nDirection = kDirLeft;
        if (nSeedY - 1 >= window.y0 && image.At(nSeedX, nSeedY - 1) != nSeed)
            nDirection = kDirUp;
        else if (nSeedY + 1 <= window.y1 && image.At(nSeedX, nSeedY + 1) != nSeed)
            nDirection = kDirDown;
        return Follow(image, nSeedX, nSeedY, nDirection, window, rcWindow, limits, pMemo);
    }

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
    return Follow(image, best.x, best.y, s_Axes[best.nAxis].nDirection, window, rcWindow, limits, pMemo);
}

bool CContour::TraceFromCentre(const std::uint8_t* pImage, int nWidth, int nHeight, std::uint8_t nColour,
                               const QRRect& rcWindow, const CTraceLimits& limits, CContourMemo* pMemo) {
    m_Points.clear();
    m_nCount = 0;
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
    return Follow(image, best.x, best.y, s_Axes[best.nAxis].nDirection, window, rcWindow, limits, pMemo);
}

namespace {

// What a walk found, for the contour and the memo.
struct CWalkOutcome {
    bool bClosed = false;
    int nLoX = 0, nLoY = 0, nHiX = 0, nHiY = 0;  // the box of its points
    float fSumX = 0.0f, fSumY = 0.0f;            // their sums, in walking order
};

// The next move of a walk for each direction the search starts from and each set
// of neighbours holding the region's colour (bit n for direction n): the first of
// directions d + 1 .. d + 7, turning clockwise, whose neighbour has the colour, or
// kNoMove when none has.
constexpr std::uint8_t kNoMove = 8;
struct CTurnTable {
    std::uint8_t n[8][256];
};
constexpr CTurnTable MakeTurnTable() {
    CTurnTable table{};
    for (int d = 0; d < 8; ++d) {
        for (unsigned nSame = 0; nSame < 256; ++nSame) {
            std::uint8_t nMove = kNoMove;
            for (int k = 1; k < 8; ++k) {
                const int n = (d + k) & 7;
                if ((nSame >> n) & 1u) {
                    nMove = static_cast<std::uint8_t>(n);
                    break;
                }
            }
            table.n[d][nSame] = nMove;
        }
    }
    return table;
}
constexpr CTurnTable s_Turns = MakeTurnTable();

// The same moves with all that a step changes: the pixel's address offset in an
// image of one row width, the coordinate steps, and the direction the next search
// starts from. Made for the width of the image being walked, and again only when
// that changes, so that a step reads one entry rather than a chain of tables.
struct CMove {
    std::int32_t nOffset = 0;
    std::int8_t nDx = 0, nDy = 0;
    std::uint8_t nNextBase = 0;
    std::uint8_t bMoves = 0;
};
struct CMoveTable {
    std::ptrdiff_t nRow = -1;
    CMove moves[8][256];
};
const CMoveTable& MovesForRow(std::ptrdiff_t nRow) {
    thread_local CMoveTable s_Table;
    if (s_Table.nRow != nRow) {
        for (int d = 0; d < 8; ++d) {
            for (int nSame = 0; nSame < 256; ++nSame) {
                const int n = s_Turns.n[d][nSame];
                CMove& move = s_Table.moves[d][nSame];
                move = {};
                if (n == kNoMove) continue;
                move.nOffset = static_cast<std::int32_t>(s_nDy[n] * nRow + s_nDx[n]);
                move.nDx = static_cast<std::int8_t>(s_nDx[n]);
                move.nDy = static_cast<std::int8_t>(s_nDy[n]);
                move.nNextBase = static_cast<std::uint8_t>(s_nNextBase[n]);
                move.bMoves = 1;
            }
        }
        s_Table.nRow = nRow;
    }
    return s_Table;
}

// The walk of Follow over a window in pixels that are all inside (kChecked false)
// or partly at the image's border (kChecked true, every neighbour read checked).
// wx0 .. wx1 and wy0 .. wy1 are the window's pixels, half-open. The points go to
// vPoints only when kKeepPoints; nPoints counts them either way.
template <bool kChecked, bool kKeepPoints>
void WalkBoundary(const qr::CImageView& image, int x, int y, int d, int wx0, int wy0, int wx1, int wy1,
                  const CTraceLimits& limits, long long nMaxSteps, std::vector<QRPoint>& vPoints, int& nPoints,
                  CWalkOutcome& outcome) {
    const std::ptrdiff_t nRow = image.Width();
    const int nColour = image.At(x, y);
    // The pixel's place, moved along with the walk where no read needs a check, and
    // how far each move takes it.
    const std::uint8_t* p = kChecked ? nullptr : image.PixelPointer(x, y);
    const CMoveTable& table = MovesForRow(nRow);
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
    auto outside = [&]() {
        return static_cast<unsigned>(x - wx0) >= nWindowWidth || static_cast<unsigned>(y - wy0) >= nWindowHeight;
    };
    // The box of the points so far, and the same together with the box they must cover.
    int nLoX = INT_MAX, nHiX = INT_MIN, nLoY = INT_MAX, nHiY = INT_MIN;
    const int nCoverLoX = limits.nCoverLeft, nCoverHiX = limits.nCoverRight;
    const int nCoverLoY = limits.nCoverTop, nCoverHiY = limits.nCoverBottom;
    const unsigned nMaxPoints = static_cast<unsigned>(limits.nMaxPoints);
    int nCount = 0;
    float fSumX = 0.0f, fSumY = 0.0f;
    auto finish = [&](bool bClosed) {
        nPoints = nCount;
        outcome = {bClosed, nLoX, nLoY, nHiX, nHiY, fSumX, fSumY};
    };

    bool bFirstSet = false;
    int nFirstX = 0, nFirstY = 0, nFirstD = 0;
    for (long long nStep = 0; nStep < nMaxSteps; ++nStep) {
        const CMove& move = table.moves[d][sameNeighbours()];
        if (move.bMoves) {
            x += move.nDx;
            y += move.nDy;
            if constexpr (!kChecked) p += move.nOffset;
            d = move.nNextBase;
            if constexpr (kKeepPoints) vPoints.push_back({static_cast<float>(x), static_cast<float>(y)});
            ++nCount;
            fSumX += static_cast<float>(x);
            fSumY += static_cast<float>(y);
            nLoX = std::min(nLoX, x), nHiX = std::max(nHiX, x);
            nLoY = std::min(nLoY, y), nHiY = std::max(nHiY, y);
            if (std::max(nHiX, nCoverHiX) - std::min(nLoX, nCoverLoX) > limits.nMaxWidth ||
                std::max(nHiY, nCoverHiY) - std::min(nLoY, nCoverLoY) > limits.nMaxHeight ||
                static_cast<unsigned>(nCount) > nMaxPoints)
                return finish(false);
        }
        // The state after the first step is the one that closes the walk.
        if (bFirstSet && x == nFirstX && y == nFirstY && d == nFirstD) return finish(nCount != 0);
        if (outside()) return finish(false);
        if (!bFirstSet) {
            bFirstSet = true;
            nFirstX = x;
            nFirstY = y;
            nFirstD = d;
        }
    }
    finish(false);
}

// Whether points with this box and count break a walk's window (half-open) or limits.
bool BreaksBounds(const CContourMemo::CWalk& walk, int wx0, int wy0, int wx1, int wy1, const CTraceLimits& limits) {
    return walk.nLeft < wx0 || walk.nRight >= wx1 || walk.nTop < wy0 || walk.nBottom >= wy1 ||
           std::max(walk.nRight, limits.nCoverRight) - std::min(walk.nLeft, limits.nCoverLeft) > limits.nMaxWidth ||
           std::max(walk.nBottom, limits.nCoverBottom) - std::min(walk.nTop, limits.nCoverTop) > limits.nMaxHeight ||
           walk.nPoints > limits.nMaxPoints;
}

}  // namespace

void CContourMemo::Reset() {
    if (m_vSlots.empty()) m_vSlots.resize(kSlots);
    if (++m_nStamp == 0) {
        // After a wrap-around old stamps could match again: forget them all.
        for (CWalk& walk : m_vSlots) walk.nStamp = 0;
        m_nStamp = 1;
    }
}

std::uint64_t CContourMemo::Key(int x, int y, int nDirection) {
    return ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 3) | static_cast<std::uint64_t>(nDirection & 7)) +
           1;
}

const CContourMemo::CWalk* CContourMemo::Find(int x, int y, int nDirection) const {
    if (m_vSlots.empty()) return nullptr;
    const std::uint64_t nKey = Key(x, y, nDirection);
    const CWalk& walk = m_vSlots[SlotOf(nKey)];
    return walk.nKey == nKey && walk.nStamp == m_nStamp ? &walk : nullptr;
}

void CContourMemo::Remember(int x, int y, int nDirection, const CWalk& walk) {
    if (m_vSlots.empty()) return;
    const std::uint64_t nKey = Key(x, y, nDirection);
    CWalk& slot = m_vSlots[SlotOf(nKey)];
    slot = walk;
    slot.nKey = nKey;
    slot.nStamp = m_nStamp;
}

bool CContour::Follow(const qr::CImageView& image, int nStartX, int nStartY, int nDirection, const CWindow& window,
                      const QRRect& rcWindow, const CTraceLimits& limits, CContourMemo* pMemo) {
    // A boundary visits each window pixel in at most eight directions before it
    // must repeat a state; a walk longer than that can never close and is cut off.
    long long nWindowPixels =
        static_cast<long long>(window.x1 - window.x0 + 2) * static_cast<long long>(window.y1 - window.y0 + 2);
    long long nMaxSteps = 8 * nWindowPixels + 8;

    // The window's pixels, half-open; its right and bottom edges belong to it when closed.
    const int wx0 = window.x0, wy0 = window.y0;
    const int wx1 = window.bClosedRight ? window.x1 + 1 : window.x1;
    const int wy1 = window.bClosedRight ? window.y1 + 1 : window.y1;

    // A walk from this start made before decides this one when it closed (its
    // points are this walk's, inside these bounds or not) or when its points break
    // these bounds already.
    if (pMemo != nullptr) {
        if (const CContourMemo::CWalk* pWalk = pMemo->Find(nStartX, nStartY, nDirection)) {
            const bool bBreaks = BreaksBounds(*pWalk, wx0, wy0, wx1, wy1, limits);
            if (bBreaks || (pWalk->bClosed && pWalk->nPoints + 2 < nMaxSteps)) {
                if (bBreaks) return false;
                m_nCount = pWalk->nPoints;
                m_rcBounds = {static_cast<float>(pWalk->nLeft), static_cast<float>(pWalk->nTop),
                              static_cast<float>(pWalk->nRight), static_cast<float>(pWalk->nBottom)};
                m_ptCentroid = pWalk->ptCentroid;
                return true;
            }
        }
    }

    if (limits.bKeepPoints) {
        QRPoint ptSize = qr::RectSize(rcWindow);
        int nReserve = qr::RoundPixel(ptSize.x + ptSize.y - 0.5f);
        if (nReserve > 0) m_Points.reserve(2 * static_cast<std::size_t>(nReserve));
    }
    // The walk reads neighbours only around pixels of the window (the start, and
    // every pixel it moves to while it stays inside), so a window one pixel clear of
    // the image's border needs no check on any read.
    const bool bClear = wx0 >= 1 && wy0 >= 1 && wx1 <= image.Width() - 1 && wy1 <= image.Height() - 1 &&
                        nStartX >= wx0 && nStartX < wx1 && nStartY >= wy0 && nStartY < wy1;
    CWalkOutcome outcome;
    auto walkBoundary = [&]<bool kChecked, bool kKeepPoints>() {
        WalkBoundary<kChecked, kKeepPoints>(image, nStartX, nStartY, nDirection, wx0, wy0, wx1, wy1, limits, nMaxSteps,
                                            m_Points, m_nCount, outcome);
    };
    if (limits.bKeepPoints) {
        if (bClear)
            walkBoundary.template operator()<false, true>();
        else
            walkBoundary.template operator()<true, true>();
    } else {
        if (bClear)
            walkBoundary.template operator()<false, false>();
        else
            walkBoundary.template operator()<true, false>();
    }
    if (m_nCount == 0) return false;

    CContourMemo::CWalk walk;
    walk.bClosed = outcome.bClosed;
    walk.nPoints = m_nCount;
    walk.nLeft = outcome.nLoX, walk.nTop = outcome.nLoY, walk.nRight = outcome.nHiX, walk.nBottom = outcome.nHiY;
    if (outcome.bClosed) {
        // As Analyse computes them.
        const float fScale = 1.0f / static_cast<float>(m_nCount);
        m_ptCentroid = {outcome.fSumX * fScale, outcome.fSumY * fScale};
        m_rcBounds = {static_cast<float>(outcome.nLoX), static_cast<float>(outcome.nLoY), static_cast<float>(outcome.nHiX),
                      static_cast<float>(outcome.nHiY)};
        walk.ptCentroid = m_ptCentroid;
    }
    if (pMemo != nullptr) pMemo->Remember(nStartX, nStartY, nDirection, walk);
    return outcome.bClosed;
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
