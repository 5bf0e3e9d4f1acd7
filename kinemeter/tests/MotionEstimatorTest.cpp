// The motion measurement on frames made here: block patterns moved by whole
// grid cells, so every displacement is known.

#include "kinemeter/MotionEstimator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Packs 8-bit channels by dropping their low bits: grey 128 becomes 16, 32 and 16, the pixel
// 0x8410, whose BlockLuma is 64 + 32 + 16 + 16 = 128.
std::uint16_t Pack(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A brightness for each cell of an endless grid, without repeats nearby.
unsigned CellValue(int nCellX, int nCellY) {
    // Negative cell numbers wrap to large unsigned values, so cells left of or above the origin
    // have a fixed value too.
    std::uint32_t h = static_cast<std::uint32_t>(nCellX) * 0x9E3779B1u ^ static_cast<std::uint32_t>(nCellY) * 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    // Keeps the brightness between 20 and 235.
    return 20 + h % 216;
}

// An RGB565 frame of the cell pattern with its content moved by whole cells
// (nCellsX towards higher columns, nCellsY towards later rows).
std::vector<std::uint8_t> PatternFrame(int nWidth, int nHeight, int nCellsX, int nCellsY) {
    const int nBlockW = nWidth / 20, nBlockH = nHeight / 20;
    std::vector<std::uint8_t> v(static_cast<std::size_t>(nWidth) * nHeight * 2);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            // The 1000 blocks added and the 1000 cells taken off again make the division round
            // down for negative positions. With 16-pixel blocks and one cell of movement, x = 1
            // gives 15985 / 16 - 1000 = -1; a plain -15 / 16 would give 0 and make cell 0 too
            // wide. This holds while the content moves less than 1000 cells.
            int nCellX = (x - nCellsX * nBlockW + 1000 * nBlockW) / nBlockW - 1000;
            int nCellY = (y - nCellsY * nBlockH + 1000 * nBlockH) / nBlockH - 1000;
            unsigned n = CellValue(nCellX, nCellY);
            std::uint16_t p = Pack(n, n, n);
            v[2 * (static_cast<std::size_t>(y) * nWidth + x)] = static_cast<std::uint8_t>(p);
            v[2 * (static_cast<std::size_t>(y) * nWidth + x) + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    return v;
}

struct CMove {
    int m_nDx;
    int m_nDy;
};

// Feeds the estimator one frame per move (content moved by the move since the
// frame before); the signals per frame.
std::vector<bool> RunMoves(CMotionEstimator& motion, const std::vector<CMove>& vMoves, int* pnX = nullptr, int* pnY = nullptr) {
    // The moves are added up to a position, because PatternFrame draws from an absolute one. The
    // frames are always kWidth by kHeight, so the estimator must have been given that size.
    int nX = 0, nY = 0;
    std::vector<bool> vSignals;
    for (const CMove& move : vMoves) {
        nX += move.m_nDx;
        nY += move.m_nDy;
        std::vector<std::uint8_t> frame = PatternFrame(kWidth, kHeight, nX, nY);
        // The grid comes first: EstimateMotion compares the newest grid with the one this call
        // sets aside.
        motion.ComputeGrid(frame.data());
        vSignals.push_back(motion.EstimateMotion());
    }
    if (pnX != nullptr) *pnX = nX;
    if (pnY != nullptr) *pnY = nY;
    return vSignals;
}

TEST(MotionEstimatorTest, SequencesOfMovesGiveTheirSumsAndSignals) {
    struct Case {
        const char* m_pszName;
        std::vector<CMove> m_vMoves;  // the first frame's move is its position
        int m_nSumX, m_nSumY;
        std::vector<bool> m_vSignals;
    };
    // In the case with the fifth still frame the ring is full of ones after six frames, sum 5;
    // each still frame then replaces one of them, giving 4, 3, 2, 1 and 0, so frame eleven is the
    // first to signal again. In the steady move the seventh frame replaces a 1 by a 1 and the sum
    // stays 5.
    const Case cases[] = {
        {"the first frame is compared with itself", {{2, 1}}, 0, 0, {true}},
        {"one cell towards higher columns every frame",
         {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
         5, 0, {true, false, false, false, false, false, false}},
        {"content towards later rows counts positive y", {{0, 0}, {0, 1}, {0, 2}}, 0, 3, {true, false, false}},
        {"a move and its return within five frames cancel out",
         {{0, 0}, {1, 0}, {0, 0}, {-1, 0}, {0, 0}}, 0, 0, {true, false, false, true, true}},
        {"at rest after moving: the fifth still frame signals",
         {{0, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         0, 0, {true, false, false, false, false, false, false, false, false, false, true, true}},
        {"three cells is the furthest move measured", {{0, 0}, {-3, 3}}, -3, 3, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // A new estimator for each case, so no ring or grid carries over.
        CMotionEstimator motion;
        ASSERT_TRUE(motion.SetFrameSize(kWidth, kHeight));
        EXPECT_EQ(RunMoves(motion, c.m_vMoves), c.m_vSignals);
        std::int32_t nX = 99, nY = 99;
        motion.GetMotion(&nX, &nY);
        EXPECT_EQ(nX, c.m_nSumX);
        EXPECT_EQ(nY, c.m_nSumY);
    }
}

// Every displacement fits a uniform picture equally well, so this pins down the tie: the estimator
// must settle on no movement.
TEST(MotionEstimatorTest, UniformPictureCostsNothingAnywhereAndStaysAtZero) {
    CMotionEstimator motion;
    ASSERT_TRUE(motion.SetFrameSize(kWidth, kHeight));
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight * 2);
    for (std::size_t i = 0; i < grey.size(); i += 2) {
        std::uint16_t p = Pack(128, 128, 128);
        grey[i] = static_cast<std::uint8_t>(p);
        grey[i + 1] = static_cast<std::uint8_t>(p >> 8);
    }
    for (int nFrame = 0; nFrame < 3; ++nFrame) {
        motion.ComputeGrid(grey.data());
        EXPECT_TRUE(motion.EstimateMotion());
    }
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) EXPECT_EQ(motion.MatchCost(dx, dy), 0) << dx << "," << dy;
    std::int32_t nX = 1, nY = 1;
    motion.GetMotion(&nX, &nY);
    EXPECT_EQ(nX, 0);
    EXPECT_EQ(nY, 0);
}

TEST(MotionEstimatorTest, ResetClearsTheSumsButKeepsTheGrids) {
    CMotionEstimator motion;
    ASSERT_TRUE(motion.SetFrameSize(kWidth, kHeight));
    // The content ends at cell (4, 1), so the frame at (5, 1) below is one column further on.
    RunMoves(motion, {{0, 0}, {2, 0}, {2, 1}});
    motion.ResetMotion();
    std::int32_t nX = 1, nY = 1;
    motion.GetMotion(&nX, &nY);
    EXPECT_EQ(nX, 0);
    EXPECT_EQ(nY, 0);
    // The next frame is compared with the last one before the reset: 1 more cell.
    std::vector<std::uint8_t> frame = PatternFrame(kWidth, kHeight, 5, 1);
    motion.ComputeGrid(frame.data());
    // Had the reset dropped the grids, this frame would be compared with itself and end at rest
    // with sums of 0.
    EXPECT_FALSE(motion.EstimateMotion());
    motion.GetMotion(&nX, &nY);
    EXPECT_EQ(nX, 1);
    EXPECT_EQ(nY, 0);
}

// 176 / 20 = 8 and 144 / 20 = 7, so the blocks cover 160 by 140 pixels and the remainder must not
// influence the grid.
TEST(MotionEstimatorTest, QcifFrameUsesEightBySevenBlocksAndIgnoresTheEdges) {
    CMotionEstimator motion;
    ASSERT_TRUE(motion.SetFrameSize(176, 144));
    EXPECT_EQ(motion.BlockWidth(), 8);
    EXPECT_EQ(motion.BlockHeight(), 7);
    std::vector<std::uint8_t> frame = PatternFrame(176, 144, 0, 0);
    motion.ComputeGrid(frame.data());
    // A copy, because Grid() points into the estimator's own storage, which the next ComputeGrid
    // changes.
    std::vector<std::int32_t> vGrid(motion.Grid(), motion.Grid() + CMotionEstimator::kGridCells);
    // The rightmost 16 columns and the bottom 4 rows are outside the blocks.
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 176; ++x)
            if (x >= 160 || y >= 140) frame[2 * (y * 176 + x)] = frame[2 * (y * 176 + x) + 1] = 0xFF;
    motion.ComputeGrid(frame.data());
    EXPECT_EQ(std::vector<std::int32_t>(motion.Grid(), motion.Grid() + CMotionEstimator::kGridCells), vGrid);
    EXPECT_TRUE(motion.EstimateMotion());
}

TEST(MotionEstimatorTest, SizesBelowTheGridAreRefused) {
    struct Case {
        int m_nWidth, m_nHeight;
        bool m_bAccepted;
    };
    // 20 x 20 is the smallest size, with blocks of one pixel; 4097 is one above kMaxSide.
    const Case cases[] = {{20, 20, true}, {19, 240, false}, {320, 19, false}, {0, 0, false}, {4097, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_nWidth) + "x" + std::to_string(c.m_nHeight));
        CMotionEstimator motion;
        EXPECT_EQ(motion.SetFrameSize(c.m_nWidth, c.m_nHeight), c.m_bAccepted);
    }
}

TEST(MotionEstimatorTest, BlockLumaSpansZeroTo250) {
    EXPECT_EQ(CMotionEstimator::BlockLuma(0x0000), 0);
    // The four terms at their largest: 126 + 62 + 31 + 31 = 250.
    EXPECT_EQ(CMotionEstimator::BlockLuma(0xFFFF), 250);
    // Green weighs most: full green alone outweighs full red and full blue together.
    EXPECT_GT(CMotionEstimator::BlockLuma(0x07E0), CMotionEstimator::BlockLuma(0xF800 | 0x001F));
}

}  // namespace
