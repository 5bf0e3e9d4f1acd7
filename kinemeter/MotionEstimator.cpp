#include "kinemeter/MotionEstimator.h"

#include <algorithm>

bool CMotionEstimator::SetFrameSize(int nWidth, int nHeight) {
    if (nWidth < kGridSide || nHeight < kGridSide || nWidth > kMaxSide || nHeight > kMaxSide) return false;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nBlockWidth = nWidth / kGridSide;
    m_nBlockHeight = nHeight / kGridSide;
    return true;
}

void CMotionEstimator::ComputeGrid(const std::uint8_t* pFrame) {
    if (m_nBlockWidth == 0 || m_nBlockHeight == 0) return;
    if (!m_pGrid) m_pGrid = std::make_unique<std::int32_t[]>(kGridCells);
    if (m_pPrevGrid) std::swap(m_pGrid, m_pPrevGrid);
    std::int32_t* pGrid = m_pGrid.get();
    std::fill(pGrid, pGrid + kGridCells, 0);
    // Row by row over the used part of the frame, each pixel into its block.
    for (int r = 0; r < kGridSide; ++r)
        for (int k = 0; k < m_nBlockHeight; ++k) {
            const std::uint8_t* pRow = pFrame + 2 * static_cast<std::size_t>(m_nBlockHeight * r + k) * m_nWidth;
            std::int32_t* pCells = pGrid + kGridSide * r;
            for (int c = 0; c < kGridSide; ++c) {
                const std::uint8_t* pPixel = pRow + 2 * static_cast<std::size_t>(m_nBlockWidth) * c;
                std::int32_t nSum = 0;
                for (int l = 0; l < m_nBlockWidth; ++l, pPixel += 2) nSum += BlockLuma(pPixel[0] | (pPixel[1] << 8));
                pCells[c] += nSum;
            }
        }
    const std::int32_t nPixels = m_nBlockWidth * m_nBlockHeight;
    for (int i = 0; i < kGridCells; ++i) pGrid[i] /= nPixels;
    // The first frame is compared with itself.
    if (!m_pPrevGrid) {
        m_pPrevGrid = std::make_unique<std::int32_t[]>(kGridCells);
        std::copy(pGrid, pGrid + kGridCells, m_pPrevGrid.get());
    }
}

int CMotionEstimator::MatchCost(int dx, int dy) const {
    long long nSum = 0;
    int nCount = 0;
    for (int i = std::max(0, -dy); i < std::min(kGridSide, kGridSide - dy); ++i)
        for (int c = std::max(0, -dx); c < std::min(kGridSide, kGridSide - dx); ++c) {
            long long d = m_pPrevGrid[kGridSide * i + c] - m_pGrid[kGridSide * (i + dy) + (c + dx)];
            nSum += d * d;
            ++nCount;
        }
    return nCount > 0 ? static_cast<int>(nSum / nCount) : kNoCost;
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
    m_RingX[nPos].store(nBestX, std::memory_order_relaxed);
    m_RingY[nPos].store(nBestY, std::memory_order_relaxed);
    m_nRingPos.store((nPos + 1) % kRingSize, std::memory_order_relaxed);
    std::int32_t nSumX = 0, nSumY = 0;
    for (int i = 0; i < kRingSize; ++i) {
        nSumX += m_RingX[i].load(std::memory_order_relaxed);
        nSumY += m_RingY[i].load(std::memory_order_relaxed);
    }
    m_nSumX.store(nSumX, std::memory_order_relaxed);
    m_nSumY.store(nSumY, std::memory_order_relaxed);
    return nSumX == 0 && nSumY == 0;
}

void CMotionEstimator::GetMotion(std::int32_t* pnX, std::int32_t* pnY) const {
    *pnX = m_nSumX.load(std::memory_order_relaxed);
    *pnY = m_nSumY.load(std::memory_order_relaxed);
}

void CMotionEstimator::ResetMotion() {
    m_nSumX.store(0, std::memory_order_relaxed);
    m_nSumY.store(0, std::memory_order_relaxed);
    m_nRingPos.store(0, std::memory_order_relaxed);
    for (int i = 0; i < kRingSize; ++i) {
        m_RingX[i].store(0, std::memory_order_relaxed);
        m_RingY[i].store(0, std::memory_order_relaxed);
    }
}
