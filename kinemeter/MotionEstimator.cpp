/*
 * Estimates how far the picture moved between two frames by comparing coarse brightness grids.
 * SetFrameSize comes first and fixes the block size; ComputeGrid then turns a frame into mean
 * brightness per block and keeps the grid before it. EstimateMotion tries each shift within the
 * limit through MatchCost, stores the best one in a ring and sums the ring. The ring and the sums
 * are atomics, as GetMotion and ResetMotion may be called from another thread than the one
 * measuring.
 */
#include "kinemeter/MotionEstimator.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Pixel x of a row of little-endian RGB565.
inline unsigned Pixel(const std::uint8_t* pRow, int x) {
    if constexpr (std::endian::native == std::endian::little) {
        // One 16-bit load, which vectorises.
        std::uint16_t p;
        // A copy instead of a cast, since the row need not be aligned for 16-bit access.
        std::memcpy(&p, pRow + 2 * x, sizeof p);
        return p;
    } else {
        return pRow[2 * x] | (pRow[2 * x + 1] << 8);
    }
}

}  // namespace

// A refused size leaves the previous one in force. Pixels beyond the last whole block are ignored:
// on a grid of 20 by 20, a frame of 176 by 144 gives blocks of 8 by 7, and 16 columns and 4 rows
// stay unused.
bool CMotionEstimator::SetFrameSize(int nWidth, int nHeight) {
    if (nWidth < kGridSide || nHeight < kGridSide || nWidth > kMaxSide || nHeight > kMaxSide) return false;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nBlockWidth = nWidth / kGridSide;
    m_nBlockHeight = nHeight / kGridSide;
    // Sized here so that ComputeGrid need not allocate it for each frame.
    m_vColumnSums.assign(static_cast<std::size_t>(kGridSide) * m_nBlockWidth, 0);
    return true;
}

// Does nothing until a frame size is set. The caller must make sure that pFrame holds a whole
// frame.
void CMotionEstimator::ComputeGrid(const std::uint8_t* pFrame) {
    if (m_nBlockWidth == 0 || m_nBlockHeight == 0) return;
    if (!m_pGrid) m_pGrid = std::make_unique<std::int32_t[]>(kGridCells);
    // The last grid becomes the previous one, and the older buffer is reused for the new frame.
    if (m_pPrevGrid) std::swap(m_pGrid, m_pPrevGrid);
    std::int32_t* pGrid = m_pGrid.get();
    std::fill(pGrid, pGrid + kGridCells, 0);
    // For each row of blocks: the luminance of each used column summed down
    // the block's rows (one long loop the compiler can vectorise), then the
    // columns of each block summed across.
    const int nUsedWidth = kGridSide * m_nBlockWidth;
    std::uint32_t* pColumns = m_vColumnSums.data();
    for (int r = 0; r < kGridSide; ++r) {
        std::fill(pColumns, pColumns + nUsedWidth, 0u);
        for (int k = 0; k < m_nBlockHeight; ++k) {
            // Rows lie two bytes per pixel of the full width apart, without padding, so the step
            // uses m_nWidth and not the used width.
            const std::uint8_t* pRow = pFrame + 2 * static_cast<std::size_t>(m_nBlockHeight * r + k) * m_nWidth;
            for (int x = 0; x < nUsedWidth; ++x) pColumns[x] += BlockLuma(Pixel(pRow, x));
        }
        std::int32_t* pCells = pGrid + kGridSide * r;
        for (int c = 0; c < kGridSide; ++c) {
            std::uint32_t nSum = 0;
            for (int l = 0; l < m_nBlockWidth; ++l) nSum += pColumns[m_nBlockWidth * c + l];
            pCells[c] = static_cast<std::int32_t>(nSum);
        }
    }
    const std::int32_t nPixels = m_nBlockWidth * m_nBlockHeight;
    // The mean makes cells independent of the block size and keeps them small enough for the sum
    // in MatchCost.
    for (int i = 0; i < kGridCells; ++i) pGrid[i] /= nPixels;
    // The first frame is compared with itself.
    if (!m_pPrevGrid) {
        m_pPrevGrid = std::make_unique<std::int32_t[]>(kGridCells);
        std::copy(pGrid, pGrid + kGridCells, m_pPrevGrid.get());
    }
}

// Compares each previous cell with the new cell dx to the right and dy further down the grid, so a
// positive dx means the content moved towards higher columns.
int CMotionEstimator::MatchCost(int dx, int dy) const {
    // A cell difference is at most 250: 400 squares of it fit a 32-bit sum.
    std::int32_t nSum = 0;
    // Limits both loops to cells that exist in both grids. With 20 cells a side, dx = 2 and dy =
    // -1 leave rows 1 to 19 and columns 0 to 17, that is 19 * 18 = 342 pairs.
    const int nRowBegin = std::max(0, -dy), nRowEnd = std::min(kGridSide, kGridSide - dy);
    const int nColBegin = std::max(0, -dx), nColEnd = std::min(kGridSide, kGridSide - dx);
    for (int i = nRowBegin; i < nRowEnd; ++i) {
        const std::int32_t* pPrev = &m_pPrevGrid[kGridSide * i];
        const std::int32_t* pNew = &m_pGrid[kGridSide * (i + dy) + dx];
        for (int c = nColBegin; c < nColEnd; ++c) {
            std::int32_t d = pPrev[c] - pNew[c];
            nSum += d * d;
        }
    }
    const int nCount = (nRowEnd - nRowBegin) * (nColEnd - nColBegin);
    // Dividing by the number of pairs keeps a large shift from winning merely because fewer cells
    // overlap.
    return nCount > 0 ? nSum / nCount : kNoCost;
}

bool CMotionEstimator::EstimateMotion() {
    if (!m_pGrid || !m_pPrevGrid) return false;
    int nBestCost = kNoCost;
    int nBestDistance = 0;
    int nBestX = 0, nBestY = 0;
    for (int dy = -kMaxShift; dy <= kMaxShift; ++dy)
        for (int dx = -kMaxShift; dx <= kMaxShift; ++dx) {
            int nCost = MatchCost(dx, dy);
            int nDistance = dx * dx + dy * dy;
            // The lowest cost, then the displacement nearest to none, then the first found.
            if (nCost < nBestCost || (nCost == nBestCost && nDistance < nBestDistance)) {
                nBestCost = nCost;
                nBestDistance = nDistance;
                nBestX = dx;
                nBestY = dy;
            }
        }
    int nPos = m_nRingPos.load(std::memory_order_relaxed);
    if (nPos < 0 || nPos >= kRingSize) nPos = 0;
    // Overwrites the oldest displacement once the ring is full.
    m_RingX[nPos].store(nBestX, std::memory_order_relaxed);
    m_RingY[nPos].store(nBestY, std::memory_order_relaxed);
    m_nRingPos.store((nPos + 1) % kRingSize, std::memory_order_relaxed);
    std::int32_t nSumX = 0, nSumY = 0;
    // Summed anew from the ring each time, so the sums follow a reset and no running error can
    // build up.
    for (int i = 0; i < kRingSize; ++i) {
        nSumX += m_RingX[i].load(std::memory_order_relaxed);
        nSumY += m_RingY[i].load(std::memory_order_relaxed);
    }
    m_nSumX.store(nSumX, std::memory_order_relaxed);
    m_nSumY.store(nSumY, std::memory_order_relaxed);
    // Movements that cancel out count as rest as well: 2, -2, 0, 0, 0 in x with zeros in y returns
    // true.
    return nSumX == 0 && nSumY == 0;
}

void CMotionEstimator::GetMotion(std::int32_t* pnX, std::int32_t* pnY) const {
    *pnX = m_nSumX.load(std::memory_order_relaxed);
    *pnY = m_nSumY.load(std::memory_order_relaxed);
}

// The grids are kept, so the next frame is still compared with the last one before the reset.
void CMotionEstimator::ResetMotion() {
    m_nSumX.store(0, std::memory_order_relaxed);
    m_nSumY.store(0, std::memory_order_relaxed);
    m_nRingPos.store(0, std::memory_order_relaxed);
    for (int i = 0; i < kRingSize; ++i) {
        m_RingX[i].store(0, std::memory_order_relaxed);
        m_RingY[i].store(0, std::memory_order_relaxed);
    }
}
