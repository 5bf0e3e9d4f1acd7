#include <gtest/gtest.h>

#include <vector>

#include "qr/Contour.h"

namespace {

constexpr std::uint8_t D = 0;    // dark
constexpr std::uint8_t L = 255;  // light

struct CImage {
    int nWidth, nHeight;
    std::vector<std::uint8_t> vPixels;
    CImage(int w, int h) : nWidth(w), nHeight(h), vPixels(static_cast<std::size_t>(w) * h, L) {}
    void Fill(int x0, int y0, int x1, int y1, std::uint8_t v) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) vPixels[static_cast<std::size_t>(y) * nWidth + x] = v;
    }
};

TEST(Contour, ThreeByThreeSquareFromItsCentre) {
    // A 3 x 3 dark square with light ground on every side, traced from its middle
    // pixel: the up ray wins the tie, and the walk runs clockwise and closes on
    // the first point.
    CImage image(5, 5);
    image.Fill(1, 1, 3, 3, D);
    CContour contour;
    ASSERT_TRUE(contour.TraceFromSeed(image.vPixels.data(), 5, 5, 2, 2, {0, 0, 5, 5}));
    const std::vector<QRPoint> vExpected = {{3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}};
    ASSERT_EQ(contour.m_Points.size(), vExpected.size());
    for (std::size_t i = 0; i < vExpected.size(); ++i) {
        EXPECT_EQ(contour.m_Points[i].x, vExpected[i].x) << i;
        EXPECT_EQ(contour.m_Points[i].y, vExpected[i].y) << i;
    }
    contour.Analyse(CContour::ANALYSE_CENTROID | CContour::ANALYSE_BOUNDS);
    EXPECT_FLOAT_EQ(contour.m_ptCentroid.x, 1.0f + 10.0f / 9.0f);
    EXPECT_FLOAT_EQ(contour.m_ptCentroid.y, 1.0f + 8.0f / 9.0f);
    EXPECT_EQ(contour.m_rcBounds.left, 1.0f);
    EXPECT_EQ(contour.m_rcBounds.top, 1.0f);
    EXPECT_EQ(contour.m_rcBounds.right, 3.0f);
    EXPECT_EQ(contour.m_rcBounds.bottom, 3.0f);
}

TEST(Contour, TraceFailures) {
    // A square touching columns 2..5 of a 10 x 10 image.
    CImage image(10, 10);
    image.Fill(2, 2, 5, 5, D);
    struct Case {
        const char* pszWhat;
        int nSeedX, nSeedY;
        QRRect rc;
        bool bTraced;
    };
    const Case cases[] = {
        {"whole square inside the window", 3, 3, {0, 0, 10, 10}, true},
        {"boundary on the window's right edge (x = x1)", 3, 3, {0, 0, 5, 10}, false},
        {"window beyond the image", 3, 3, {-2, 0, 10, 10}, false},
        {"seed outside the window", 8, 8, {0, 0, 5, 5}, false},
        {"boundary walk leaving the window on the left", 3, 3, {3, 3, 7, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CContour contour;
        EXPECT_EQ(contour.TraceFromSeed(image.vPixels.data(), 10, 10, c.nSeedX, c.nSeedY, c.rc), c.bTraced);
    }
}

TEST(Contour, LonePixelFailsAndCentreTraceFindsTheFarthestBoundary) {
    CImage image(9, 9);
    image.Fill(4, 4, 4, 4, D);
    CContour contour;
    EXPECT_FALSE(contour.TraceFromSeed(image.vPixels.data(), 9, 9, 4, 4, {0, 0, 9, 9}));

    // A light ring (the alignment pattern's) around a dark centre, inside dark ground.
    CImage ring(11, 11);
    ring.Fill(0, 0, 10, 10, D);
    ring.Fill(3, 3, 7, 7, L);
    ring.Fill(5, 5, 5, 5, D);
    ASSERT_TRUE(contour.TraceFromCentre(ring.vPixels.data(), 11, 11, L, {0, 0, 11, 11}));
    contour.Analyse(CContour::ANALYSE_CENTROID);
    // The ring's outer boundary, 16 pixels, with the first of them counted twice.
    EXPECT_EQ(contour.GetCount(), 17);
    EXPECT_NEAR(contour.m_ptCentroid.x, 5.0f, 0.1f);
    EXPECT_NEAR(contour.m_ptCentroid.y, 5.0f, 0.15f);
    // Light everywhere on the rays: no boundary inside the window.
    CImage blank(11, 11);
    EXPECT_FALSE(contour.TraceFromCentre(blank.vPixels.data(), 11, 11, L, {2, 2, 8, 8}));
}

}  // namespace
