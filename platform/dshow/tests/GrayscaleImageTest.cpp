// The grey frame's geometry and content: turning by the orientation flags,
// making smaller to fit, and the mean luminance of what each pixel covers.

#include "platform/dshow/GrayscaleImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// An RGB565 frame (rows of 2 * width bytes) from grey levels given top row first
// as a picture: stored bottom row first, as a camera bitmap is.
std::vector<std::uint8_t> BottomUpFrame(const std::vector<std::vector<int>>& vPicture) {
    const int H = static_cast<int>(vPicture.size()), W = static_cast<int>(vPicture[0].size());
    std::vector<std::uint8_t> v(static_cast<std::size_t>(W) * H * 2);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned g = static_cast<unsigned>(vPicture[y][x]);
            std::uint16_t p = static_cast<std::uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
            std::size_t i = 2 * (static_cast<std::size_t>(H - 1 - y) * W + x);
            v[i] = static_cast<std::uint8_t>(p);
            v[i + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    return v;
}

std::vector<std::uint8_t> Grey(const std::vector<std::uint8_t>& frame, int W, int H, std::uint8_t nFlags, int nMaxW,
                               int nMaxH, CGrayGeometry* pGeometry) {
    EXPECT_TRUE(PlanGrayFrame(W, H, nFlags, nMaxW, nMaxH, pGeometry));
    std::vector<std::uint8_t> vGray(static_cast<std::size_t>(pGeometry->m_nOutWidth) * pGeometry->m_nOutHeight);
    std::vector<std::uint32_t> vWork;
    MakeGrayFrame(*pGeometry, frame.data(), 2L * W, vWork, vGray.data(), nullptr, 0);
    return vGray;
}

// Four distinct corner marks on a 3 x 2 picture, top row first.
const std::vector<std::vector<int>> s_Corners = {{200, 128, 40}, {160, 128, 80}};

TEST(GrayscaleImageTest, NoFlagShowsACameraBitmapUpright) {
    CGrayGeometry geometry;
    std::vector<std::uint8_t> vGray = Grey(BottomUpFrame(s_Corners), 3, 2, 0, 100, 100, &geometry);
    ASSERT_EQ(geometry.m_nOutWidth, 3);
    ASSERT_EQ(geometry.m_nOutHeight, 2);
    // RGB565 keeps 5 bits of red and blue: grey levels come back within a few steps.
    const int expected[] = {200, 128, 40, 160, 128, 80};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(vGray[i], expected[i], 4) << i;
}

TEST(GrayscaleImageTest, EachFlagCombinationIsADifferentTurnOfThePicture) {
    std::vector<std::uint8_t> frame = BottomUpFrame(s_Corners);
    std::set<std::vector<std::uint8_t>> seen;
    for (std::uint8_t nFlags = 0; nFlags < 8; ++nFlags) {
        SCOPED_TRACE(static_cast<int>(nFlags));
        CGrayGeometry geometry;
        std::vector<std::uint8_t> vGray = Grey(frame, 3, 2, nFlags, 100, 100, &geometry);
        bool bSwap = (nFlags & 4) != 0;
        EXPECT_EQ(geometry.m_nOutWidth, bSwap ? 2 : 3);
        EXPECT_EQ(geometry.m_nOutHeight, bSwap ? 3 : 2);
        // The same pixels, only moved.
        std::vector<std::uint8_t> vSorted = vGray;
        std::sort(vSorted.begin(), vSorted.end());
        std::vector<std::uint8_t> vUpright = Grey(frame, 3, 2, 0, 100, 100, &geometry);
        std::sort(vUpright.begin(), vUpright.end());
        EXPECT_EQ(vSorted, vUpright);
        vGray.push_back(nFlags & 4);
        EXPECT_TRUE(seen.insert(vGray).second);
    }
    // Reversing y alone takes the bitmap's rows as they are stored.
    CGrayGeometry geometry;
    std::vector<std::uint8_t> vStored = Grey(frame, 3, 2, 1, 100, 100, &geometry);
    EXPECT_NEAR(vStored[0], 160, 4);
    EXPECT_NEAR(vStored[3], 200, 4);
}

TEST(GrayscaleImageTest, FitsTheLargestSizeWantedKeepingProportionsAndNeverGrows) {
    struct Case {
        int m_nSrcW, m_nSrcH;
        std::uint8_t m_nFlags;
        int m_nMaxW, m_nMaxH;
        int m_nOutW, m_nOutH;
    };
    const Case cases[] = {
        {352, 288, 0, 240, 294, 240, 196},
        {320, 240, 0, 240, 294, 240, 180},
        {320, 240, 4, 240, 294, 220, 294},
        {176, 144, 0, 240, 294, 176, 144},
        {640, 480, 0, 176, 220, 176, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_nSrcW) + "x" + std::to_string(c.m_nSrcH));
        CGrayGeometry geometry;
        ASSERT_TRUE(PlanGrayFrame(c.m_nSrcW, c.m_nSrcH, c.m_nFlags, c.m_nMaxW, c.m_nMaxH, &geometry));
        EXPECT_EQ(geometry.m_nOutWidth, c.m_nOutW);
        EXPECT_EQ(geometry.m_nOutHeight, c.m_nOutH);
    }
    CGrayGeometry geometry;
    EXPECT_FALSE(PlanGrayFrame(0, 10, 0, 100, 100, &geometry));
    EXPECT_FALSE(PlanGrayFrame(10, 10, 0, 0, 100, &geometry));
}

TEST(GrayscaleImageTest, ASmallerFrameAveragesWhatEachPixelCovers) {
    // Black and white columns of one pixel, halved: every pixel covers one of each.
    std::vector<std::vector<int>> vStripes(8, std::vector<int>(16));
    for (auto& row : vStripes)
        for (int x = 0; x < 16; ++x) row[x] = x % 2 ? 255 : 0;
    CGrayGeometry geometry;
    std::vector<std::uint8_t> vGray = Grey(BottomUpFrame(vStripes), 16, 8, 0, 8, 8, &geometry);
    ASSERT_EQ(geometry.m_nOutWidth, 8);
    ASSERT_EQ(geometry.m_nOutHeight, 4);
    for (std::uint8_t n : vGray) EXPECT_NEAR(n, 128, 2);
}

}  // namespace
