#include <gtest/gtest.h>

#include <optional>
#include <random>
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

// The seeded trace as its rules read, pixel by pixel: the nearest colour change on
// the rays up, down, left and right (an earlier ray wins a tie), then the
// clockwise boundary walk until its state after the first move comes round again.
// The points of a closed walk, or nothing where the trace fails.
std::optional<std::vector<QRPoint>> PlainSeedTrace(const CImage& image, int sx, int sy, int x0, int y0, int x1, int y1) {
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= image.nWidth || y >= image.nHeight) return -1;
        return image.vPixels[static_cast<std::size_t>(y) * image.nWidth + x];
    };
    if (x0 < 0 || y0 < 0 || x1 > image.nWidth || y1 > image.nHeight) return std::nullopt;
    if (sx < x0 || sx >= x1 || sy < y0 || sy >= y1) return std::nullopt;
    int nBest = 65535, px = 0, py = 0, d = 0;
    auto offer = [&](int x, int y, int nDistance, int nDirection) {
        if (nDistance < nBest) nBest = nDistance, px = x, py = y, d = nDirection;
    };
    for (int y = sy; y > y0; --y)
        if (at(sx, y) != at(sx, y - 1)) { offer(sx, y, sy - y, 1); break; }
    for (int y = sy; y < y1; ++y)
        if (at(sx, y) != at(sx, y + 1)) { offer(sx, y, y - sy, 5); break; }
    for (int x = sx; x > x0; --x)
        if (at(x, sy) != at(x - 1, sy)) { offer(x, sy, sx - x, 7); break; }
    for (int x = sx; x < x1; ++x)
        if (at(x, sy) != at(x + 1, sy)) { offer(x, sy, x - sx, 3); break; }
    if (nBest == 65535) return std::nullopt;
    const int nDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, nDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    const int nBase[8] = {5, 7, 7, 1, 1, 3, 3, 5};
    const int nColour = at(px, py);
    std::vector<QRPoint> vPoints;
    bool bFirst = false;
    int fx = 0, fy = 0, fd = 0;
    for (int nStep = 0; nStep < 8 * (image.nWidth + 2) * (image.nHeight + 2); ++nStep) {
        for (int k = 1; k < 8; ++k) {
            const int n = (d + k) % 8;
            if (at(px + nDx[n], py + nDy[n]) == nColour) {
                px += nDx[n], py += nDy[n], d = nBase[n];
                vPoints.push_back({static_cast<float>(px), static_cast<float>(py)});
                break;
            }
        }
        if (bFirst && px == fx && py == fy && d == fd) {
            if (vPoints.empty()) return std::nullopt;
            return vPoints;
        }
        if (px < x0 || px >= x1 || py < y0 || py >= y1) return std::nullopt;
        if (!bFirst) bFirst = true, fx = px, fy = py, fd = d;
    }
    return std::nullopt;
}

TEST(Contour, SeedTracesFollowTheirRulesPixelByPixel) {
    // Blobs and specks, seeds everywhere (on a boundary with a differing left
    // neighbour or deep inside a region), windows of every size: the traces agree
    // with the plain reading, start, points and outcome.
    std::mt19937 rng(17);
    CImage image(40, 32);
    std::uniform_int_distribution<int> coin(0, 2);
    for (int by = 0; by < image.nHeight; by += 3)
        for (int bx = 0; bx < image.nWidth; bx += 3)
            if (coin(rng) == 0) image.Fill(bx, by, std::min(bx + 2, image.nWidth - 1), std::min(by + 2, image.nHeight - 1), D);
    std::uniform_int_distribution<std::size_t> pick(0, image.vPixels.size() - 1);
    for (int i = 0; i < 60; ++i) image.vPixels[pick(rng)] ^= 255;
    std::uniform_int_distribution<int> margin(0, 12);
    int nTraced = 0;
    for (int sy = 0; sy < image.nHeight; ++sy) {
        for (int sx = 0; sx < image.nWidth; ++sx) {
            const int x0 = std::max(0, sx - margin(rng)), y0 = std::max(0, sy - margin(rng));
            const int x1 = std::min(image.nWidth, sx + 1 + margin(rng)), y1 = std::min(image.nHeight, sy + 1 + margin(rng));
            SCOPED_TRACE(testing::Message() << "seed " << sx << "," << sy << " window " << x0 << "," << y0 << " " << x1 << "," << y1);
            const std::optional<std::vector<QRPoint>> expected = PlainSeedTrace(image, sx, sy, x0, y0, x1, y1);
            CContour contour;
            const bool bTraced = contour.TraceFromSeed(image.vPixels.data(), image.nWidth, image.nHeight, sx, sy,
                                                       {static_cast<float>(x0), static_cast<float>(y0),
                                                        static_cast<float>(x1), static_cast<float>(y1)});
            ASSERT_EQ(bTraced, expected.has_value());
            if (!bTraced) continue;
            ++nTraced;
            ASSERT_EQ(contour.m_Points.size(), expected->size());
            for (std::size_t i = 0; i < expected->size(); ++i) {
                ASSERT_EQ(contour.m_Points[i].x, (*expected)[i].x) << i;
                ASSERT_EQ(contour.m_Points[i].y, (*expected)[i].y) << i;
            }
        }
    }
    EXPECT_GT(nTraced, 100);
}

}  // namespace
