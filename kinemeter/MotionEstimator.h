#pragma once
// The motion measurement of the motion filter: how far the picture has moved
// since the previous frame, in cells of a coarse 20 x 20 grid, and the sum of
// the last five such displacements.
//
// Each frame (RGB565, 16 bits a pixel, little-endian, m_nWidth pixels a row,
// rows without padding) becomes a grid of block brightness; the displacement
// of at most 3 cells either way that best matches it to the previous grid is
// written into a ring of five. The frame ends "at rest" when the five
// displacements add up to zero on both axes. A positive x displacement means
// the picture's content moved towards higher columns, a positive y towards
// later rows in memory.
//
// Frames come from one thread (the graph's streaming thread). The sums and
// the ring are also read and cleared from another thread (GetMotion and
// ResetMotion on the user-interface thread) without a lock: each value is an
// atomic 32-bit integer, read and written whole. Core code: standard library
// only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CMotionEstimator {
public:
    static constexpr int kGridSide = 20;
    static constexpr int kGridCells = kGridSide * kGridSide;
    static constexpr int kMaxShift = 3;    // cells searched either way
    static constexpr int kRingSize = 5;    // displacements summed
    // Larger than any cost: a cell difference is at most 250, squared 62 500.
    static constexpr int kNoCost = 0xFFFFFF;

    CMotionEstimator() = default;
    CMotionEstimator(const CMotionEstimator&) = delete;
    CMotionEstimator& operator=(const CMotionEstimator&) = delete;

    // The frame geometry from the accepted media type: the block size is the
    // size divided by 20. False, with nothing changed, for a side below 20
    // pixels (a block of no pixels) or above nMaxSide. The only allocation of
    // the pixel pass happens here.
    bool SetFrameSize(int nWidth, int nHeight);
    static constexpr int kMaxSide = 4096;

    // The newest grid from a frame of at least FrameBytes() bytes; the grid
    // of the frame before is kept for the comparison. Nothing happens before
    // a frame size is set.
    void ComputeGrid(const std::uint8_t* pFrame);
    // The displacement between the two grids goes into the ring; true when
    // the frame ends at rest.
    bool EstimateMotion();
    // The mean squared difference of the overlapping cells when the previous
    // grid is shifted by (dx, dy), |dx| and |dy| at most kMaxShift.
    int MatchCost(int dx, int dy) const;

    void GetMotion(std::int32_t* pnX, std::int32_t* pnY) const;
    // Clears the ring, its position and both sums (not the grids).
    void ResetMotion();

    std::size_t FrameBytes() const { return static_cast<std::size_t>(m_nWidth) * m_nHeight * 2; }
    int BlockWidth() const { return m_nBlockWidth; }
    int BlockHeight() const { return m_nBlockHeight; }
    // The newest grid, row-major (null before the first frame).
    const std::int32_t* Grid() const { return m_pGrid.get(); }

    // The brightness weight of one RGB565 pixel: twice the 6-bit green, twice
    // the 5-bit red, the upper five bits of green and the 5-bit blue; 0 to 250.
    static int BlockLuma(unsigned nPixel) {
        return static_cast<int>(((nPixel >> 4) & 0x7E) + ((nPixel >> 10) & 0x3E) + ((nPixel >> 6) & 0x1F) + (nPixel & 0x1F));
    }

private:
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::unique_ptr<std::int32_t[]> m_pGrid;
    std::unique_ptr<std::int32_t[]> m_pPrevGrid;
    std::int32_t m_nBlockWidth = 0;
    std::int32_t m_nBlockHeight = 0;
    std::atomic<std::int32_t> m_nSumX{0};
    std::atomic<std::int32_t> m_nSumY{0};
    std::atomic<std::int32_t> m_nRingPos{0};
    std::atomic<std::int32_t> m_RingX[kRingSize] = {};
    std::atomic<std::int32_t> m_RingY[kRingSize] = {};
    // Scratch of the grid's pass: one sum per used column, made with the frame size.
    std::vector<std::uint32_t> m_vColumnSums;
};
