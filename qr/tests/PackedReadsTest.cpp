// The finder's fast reads against the plain pixel-by-pixel reading they stand in
// for: packed column scans, row walks eight pixels at a time, and contour walks
// answered from the memo of earlier walks.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "qr/BinaryColumns.h"
#include "qr/Contour.h"
#include "qr/LocateSteps.h"

namespace {

// Random blobs of dark on light: runs of every length, borders touched.
std::vector<std::uint8_t> RandomBinary(int nWidth, int nHeight, unsigned nSeed, int nBlob) {
    std::mt19937 rng(nSeed);
    std::vector<std::uint8_t> vPixels(static_cast<std::size_t>(nWidth) * nHeight, 255);
    std::uniform_int_distribution<int> coin(0, 2);
    for (int by = 0; by < nHeight; by += nBlob)
        for (int bx = 0; bx < nWidth; bx += nBlob) {
            if (coin(rng) != 0) continue;
            for (int y = by; y < std::min(nHeight, by + nBlob); ++y)
                for (int x = bx; x < std::min(nWidth, bx + nBlob); ++x) vPixels[static_cast<std::size_t>(y) * nWidth + x] = 0;
        }
    // Single pixels flipped, so that runs of one pixel occur too.
    std::uniform_int_distribution<std::size_t> pick(0, vPixels.size() - 1);
    for (std::size_t i = 0; i < vPixels.size() / 16; ++i) vPixels[pick(rng)] ^= 255;
    return vPixels;
}

struct CSize {
    int nWidth, nHeight, nBlob;
};
const CSize s_Sizes[] = {{1, 1, 1}, {9, 3, 1}, {8, 64, 2}, {17, 65, 3}, {130, 70, 4}, {64, 129, 5}};

TEST(PackedReads, ColumnChangesAreThoseOfThePixels) {
    for (const CSize& size : s_Sizes) {
        SCOPED_TRACE(testing::Message() << size.nWidth << " x " << size.nHeight);
        const std::vector<std::uint8_t> vPixels = RandomBinary(size.nWidth, size.nHeight, 7u + size.nWidth, size.nBlob);
        CBinaryColumns columns;
        columns.Reset({vPixels.data(), size.nWidth, size.nHeight});
        std::vector<int> vRows;
        // Middle outward, as the finder asks for them, so that groups are packed in any order.
        for (int k = 0; k <= size.nWidth; ++k) {
            const int x = k % 2 ? size.nWidth / 2 + (k + 1) / 2 : size.nWidth / 2 - (k + 1) / 2;
            if (x < 0 || x >= size.nWidth) continue;
            std::vector<int> vExpected;
            for (int y = 1; y < size.nHeight; ++y) {
                const std::size_t i = static_cast<std::size_t>(y) * size.nWidth + x;
                if (vPixels[i] != vPixels[i - size.nWidth]) vExpected.push_back(y);
            }
            columns.ColourChanges(x, vRows);
            ASSERT_EQ(vRows, vExpected) << "column " << x;
        }
        columns.ColourChanges(size.nWidth, vRows);
        EXPECT_TRUE(vRows.empty());
    }
}

TEST(PackedReads, RowWalksFindTheChangesOfThePixels) {
    for (const CSize& size : s_Sizes) {
        SCOPED_TRACE(testing::Message() << size.nWidth << " x " << size.nHeight);
        const std::vector<std::uint8_t> vPixels = RandomBinary(size.nWidth, size.nHeight, 11u + size.nHeight, size.nBlob);
        const qr::CImageView image(vPixels.data(), size.nWidth, size.nHeight);
        for (int y = 0; y < size.nHeight; y += 3) {
            for (int x = 0; x < size.nWidth; ++x) {
                for (int nDirection : {-1, 1}) {
                    // Pixel by pixel: the first pixel of each new run.
                    int nExpected[4];
                    int nFound = 0;
                    std::uint8_t nColour = *image.PixelPointer(x, y);
                    for (int i = x + nDirection; i >= 0 && i < size.nWidth && nFound < 4; i += nDirection) {
                        const std::uint8_t nPixel = static_cast<std::uint8_t>(image.At(i, y));
                        if (nPixel == nColour) continue;
                        nExpected[nFound++] = i;
                        nColour = nPixel;
                    }
                    int nEdges[4];
                    ASSERT_EQ(qr::FindRunEdges(image.Row(y), x, nDirection, 4, nEdges), nFound) << x << "," << y;
                    for (int i = 0; i < nFound; ++i) ASSERT_EQ(nEdges[i], nExpected[i]);
                }
            }
        }
    }
}

TEST(PackedReads, RememberedWalksAnswerAsFreshOnes) {
    // Seeds all over an image of blobs, each traced under windows and limits of
    // several sizes, fresh and then through a memo that has seen other traces from
    // the same starts: the outcome, the box, the centroid and the count agree.
    const int nWidth = 96, nHeight = 80;
    const std::vector<std::uint8_t> vPixels = RandomBinary(nWidth, nHeight, 5u, 4);
    CContourMemo memo;
    memo.Reset();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coordinate(1, 78), extent(3, 40), limit(2, 30);
    int nDecided = 0;
    for (int nTrial = 0; nTrial < 3000; ++nTrial) {
        const int x = coordinate(rng), y = coordinate(rng);
        const int w = extent(rng), h = extent(rng);
        const QRRect rc = qr::ClampRect({static_cast<float>(x - w), static_cast<float>(y - h), static_cast<float>(x + w),
                                         static_cast<float>(y + h)},
                                        nWidth, nHeight);
        CTraceLimits limits;
        if (nTrial % 3 != 0) limits.nMaxWidth = limit(rng), limits.nMaxHeight = limit(rng);
        if (nTrial % 4 == 1) limits.nMaxPoints = 4 * limit(rng);
        if (nTrial % 5 == 2) limits.nCoverLeft = x - 2, limits.nCoverRight = x + 2, limits.nCoverTop = y - 1, limits.nCoverBottom = y + 1;
        CContour fresh, remembered;
        const bool bFresh = fresh.TraceFromSeed(vPixels.data(), nWidth, nHeight, x, y, rc, limits);
        const bool bRemembered = remembered.TraceFromSeed(vPixels.data(), nWidth, nHeight, x, y, rc, limits, &memo);
        SCOPED_TRACE(testing::Message() << "trial " << nTrial);
        ASSERT_EQ(bRemembered, bFresh);
        nDecided += remembered.m_Points.empty();
        if (!bFresh) continue;
        // The summary a trace leaves is the one Analyse makes of its points.
        CContour analysed = fresh;
        analysed.Analyse(CContour::ANALYSE_CENTROID | CContour::ANALYSE_BOUNDS);
        EXPECT_EQ(analysed.m_ptCentroid.x, fresh.m_ptCentroid.x);
        EXPECT_EQ(analysed.m_ptCentroid.y, fresh.m_ptCentroid.y);
        EXPECT_EQ(analysed.m_rcBounds.left, fresh.m_rcBounds.left);
        EXPECT_EQ(analysed.m_rcBounds.bottom, fresh.m_rcBounds.bottom);
        EXPECT_EQ(remembered.GetCount(), fresh.GetCount());
        EXPECT_EQ(remembered.m_ptCentroid.x, fresh.m_ptCentroid.x);
        EXPECT_EQ(remembered.m_ptCentroid.y, fresh.m_ptCentroid.y);
        EXPECT_EQ(remembered.m_rcBounds.left, fresh.m_rcBounds.left);
        EXPECT_EQ(remembered.m_rcBounds.right, fresh.m_rcBounds.right);
        EXPECT_EQ(remembered.m_rcBounds.top, fresh.m_rcBounds.top);
        EXPECT_EQ(remembered.m_rcBounds.bottom, fresh.m_rcBounds.bottom);
    }
    // The memo did answer a good share of them without walking.
    EXPECT_GT(nDecided, 300);
}

}  // namespace
