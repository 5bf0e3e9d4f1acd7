#include <gtest/gtest.h>

#include <cmath>

#include "qr/Geometry.h"
#include "qr/LocateSteps.h"

namespace {

TEST(Geometry, RatioTest) {
    struct Case {
        int nEdges[6];
        int nCount;
        bool bPasses;
    };
    const Case cases[] = {
        {{0, 2, 4, 10, 12, 14}, 6, true},   // 2, 2, 6, 2, 2
        {{10, 11, 12, 15, 16, 17}, 6, true},  // one pixel per module
        {{0, 1, 2, 3, 4, 5}, 6, false},     // 1, 1, 1, 1, 1: centre gives 1 against 3
        {{0, 8, 9, 12, 13, 14}, 6, false},  // a first run of four modules
        {{0, 2, 4, 10, 12, 14}, 5, false},  // not six edges
        {{5, 5, 5, 5, 5, 5}, 6, false},     // no span at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nEdges[0] << " " << c.nEdges[1] << " " << c.nEdges[2] << " "
                                        << c.nEdges[3] << " " << c.nEdges[4] << " " << c.nEdges[5]);
        EXPECT_EQ(qr::CheckRatios(c.nEdges, c.nCount), c.bPasses);
    }
}

TEST(Geometry, MappingReproducesScalingAndTranslation) {
    const QRPoint ptModules[4] = {{3.5f, 3.5f}, {17.5f, 3.5f}, {3.5f, 17.5f}, {21.0f, 21.0f}};
    QRPoint ptPixels[4];
    for (int k = 0; k < 4; ++k) ptPixels[k] = {ptModules[k].x * 4.0f + 30.0f, ptModules[k].y * 4.0f + 12.0f};
    qr::QRMapping mapping;
    ASSERT_TRUE(qr::SolveMapping(ptModules, ptPixels, &mapping));
    EXPECT_NEAR(mapping.h[6], 0.0f, 1e-6f);
    EXPECT_NEAR(mapping.h[7], 0.0f, 1e-6f);
    QRPoint pt = qr::MapPoint(mapping, 10.0f, 5.0f);
    EXPECT_NEAR(pt.x, 70.0f, 1e-3f);
    EXPECT_NEAR(pt.y, 32.0f, 1e-3f);

    // A perspective mapping sends each of the four points where it was asked to.
    const QRPoint ptSkewed[4] = {{10, 10}, {90, 20}, {15, 95}, {100, 110}};
    ASSERT_TRUE(qr::SolveMapping(ptModules, ptSkewed, &mapping));
    for (int k = 0; k < 4; ++k) {
        QRPoint p = qr::MapPoint(mapping, ptModules[k].x, ptModules[k].y);
        EXPECT_NEAR(p.x, ptSkewed[k].x, 1e-2f) << k;
        EXPECT_NEAR(p.y, ptSkewed[k].y, 1e-2f) << k;
    }

    // Collinear points have no mapping and leave the old one in place.
    const QRPoint ptLine[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    qr::QRMapping before = mapping;
    EXPECT_FALSE(qr::SolveMapping(ptLine, ptLine, &mapping));
    for (int k = 0; k < 9; ++k) EXPECT_EQ(mapping.h[k], before.h[k]);
}

TEST(Geometry, LineIntersections) {
    struct Case {
        QRPoint a0, a1, b0, b1;
        bool bMeets;
        QRPoint pt;
    };
    const Case cases[] = {
        {{0, 5}, {10, 5}, {3, 0}, {3, 10}, true, {3, 5}},        // horizontal and vertical
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},      // diagonals
        {{3, 0}, {3, 10}, {0, 2}, {10, 4}, true, {3, 2.6f}},     // a vertical first line
        {{0, 0}, {10, 10}, {1, 0}, {11, 10}, false, {}},         // equal directions
    };
    for (const Case& c : cases) {
        QRPoint pt;
        bool bMeets = qr::IntersectLines(qr::MakeSegment(c.a0, c.a1, 0), qr::MakeSegment(c.b0, c.b1, 0), &pt);
        ASSERT_EQ(bMeets, c.bMeets);
        if (!bMeets) continue;
        EXPECT_NEAR(pt.x, c.pt.x, 1e-4f);
        EXPECT_NEAR(pt.y, c.pt.y, 1e-4f);
    }
}

TEST(Geometry, PixelRoundingAndClamping) {
    EXPECT_EQ(qr::RoundPixel(2.49f), 2);
    EXPECT_EQ(qr::RoundPixel(2.5f), 3);
    EXPECT_EQ(qr::RoundPixel(-0.9f), 0);  // truncation toward zero after adding 0.5
    EXPECT_EQ(qr::RoundPixel(-1.6f), -1);
    EXPECT_EQ(qr::RoundPixel(1.0e30f), qr::kFarOutside);
    EXPECT_EQ(qr::RoundPixel(std::nanf("")), qr::kFarOutside);

    QRRect rc = qr::ClampRect({-3.0f, -0.4f, 120.0f, 99.6f}, 100, 100);
    EXPECT_EQ(rc.left, 0.0f);
    EXPECT_EQ(rc.top, -0.4f);  // rounds to 0: kept
    EXPECT_EQ(rc.right, 99.0f);
    EXPECT_EQ(rc.bottom, 99.0f);  // rounds to 100: pulled in
}

TEST(Geometry, VersionWords) {
    // Two words of the standard's table, and the error budget of the match.
    EXPECT_EQ(qr::VersionInfoWord(7), 0x07C94u);
    EXPECT_EQ(qr::VersionInfoWord(40), 0x28C69u);
    EXPECT_EQ(qr::VersionInfoWord(6), 0u);
    for (int v = 7; v <= 40; ++v) {
        SCOPED_TRACE(v);
        std::uint8_t nValues[5];
        std::uint32_t nWord = qr::VersionInfoWord(v);
        qr::SplitVersionWord(nWord ^ 0x20041u, nValues);  // three bits wrong
        EXPECT_EQ(qr::MatchVersion(nValues), v);
        qr::SplitVersionWord(nWord ^ 0x20043u, nValues);  // four bits wrong: never another version
        EXPECT_EQ(qr::MatchVersion(nValues), 0);
    }
}

}  // namespace
