/*
 * Checks how grey frames become two-valued images, by one threshold for the whole frame or by
 * local thresholds on a grid of 10 x 10 blocks, and also the threshold arithmetic, the bitmap dump
 * and the level counts. The frames are built in memory, so the expected pixels follow from the way
 * each frame was made. Some tests run the global method before the local one on the same
 * binarizer, because the local method writes whole blocks only and the border keeps the earlier
 * result. A pixel below its threshold is dark, one equal to it is light.
 */
#include "recognition/Binarizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recognition/BinarizerNodes.h"

namespace {

constexpr std::uint8_t kDark = 0;
constexpr std::uint8_t kLight = 255;

std::vector<std::uint8_t> UniformFrame(int nWidth, int nHeight, std::uint8_t nValue) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(nWidth) * nHeight, nValue);
}

// Deterministic noise, so a failure reproduces.
std::vector<std::uint8_t> NoiseFrame(int nWidth, int nHeight, std::uint32_t nSeed) {
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    for (auto& nPixel : vFrame) {
        // The arithmetic wraps modulo 2^32, which is well defined for unsigned values. Multiplier
        // and increment are both odd, so the lowest bit merely flips at each step; the pixel is
        // therefore taken from the top byte.
        nSeed = nSeed * 1664525u + 1013904223u;
        nPixel = static_cast<std::uint8_t>(nSeed >> 24);
    }
    return vFrame;
}

// A file that cannot be opened gives an empty vector, so check the size before indexing into the
// result.
std::vector<std::uint8_t> ReadFile(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Starts at the highest byte and shifts it up: the bytes 0x42, 0x4D give 0x4D and then 0x4D42. At
// most 4 bytes fit the result, and the offset is not checked against the size of vData.
std::uint32_t LittleEndian(const std::vector<std::uint8_t>& vData, std::size_t nOffset, int nBytes) {
    std::uint32_t nValue = 0;
    for (int i = nBytes - 1; i >= 0; --i) nValue = (nValue << 8) | vData[nOffset + i];
    return nValue;
}

TEST(BinarizerTest, LocalMethodCoversWholeBlocksOnlyAndLeavesTheRestAsGlobalWroteIt) {
    // A uniform frame of value 1: the global threshold is 255 (all dark), every local
    // node threshold is 1 (all light), so the image shows exactly where local wrote.
    const int nWidth = 176, nHeight = 144;
    std::vector<std::uint8_t> vFrame = UniformFrame(nWidth, nHeight, 1);
    CBinarizer binarizer;
    // The global pass gives the border a known content, dark, before the local pass runs. Blocks
    // are a tenth of the frame, rounded down: 176 / 10 = 17 and 144 / 10 = 14, so they cover 170 x
    // 140 pixels and leave 6 columns and 4 rows.
    ASSERT_NE(binarizer.Binarize(vFrame.data(), nWidth, nHeight, true), nullptr);
    EXPECT_EQ(binarizer.m_nBlockWidth, 17);
    EXPECT_EQ(binarizer.m_nBlockHeight, 14);
    const std::uint8_t* pImage = binarizer.Binarize(vFrame.data(), nWidth, nHeight, false);
    ASSERT_NE(pImage, nullptr);

    // Mismatches are counted and checked once, so a broken method gives one failure and not up to
    // 25344 of them.
    int nWrong = 0;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            bool bInBlocks = x < 170 && y < 140;
            if (pImage[y * nWidth + x] != (bInBlocks ? kLight : kDark)) ++nWrong;
        }
    EXPECT_EQ(nWrong, 0);

    // The same with a busy frame: outside the blocks the global result stays.
    vFrame = NoiseFrame(nWidth, nHeight, 7);
    pImage = binarizer.Binarize(vFrame.data(), nWidth, nHeight, true);
    // Copied because the returned pointer is not the caller's: the next call can overwrite the
    // pixels behind it.
    std::vector<std::uint8_t> vGlobal(pImage, pImage + vFrame.size());
    pImage = binarizer.Binarize(vFrame.data(), nWidth, nHeight, false);
    nWrong = 0;
    // First the strip to the right of the blocks, then the one below them. Their common corner of
    // 6 x 4 pixels is counted twice, which does not matter while the expected count is 0.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 170; x < nWidth; ++x) nWrong += pImage[y * nWidth + x] != vGlobal[y * nWidth + x];
    for (int y = 140; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) nWrong += pImage[y * nWidth + x] != vGlobal[y * nWidth + x];
    EXPECT_EQ(nWrong, 0);
}

TEST(BinarizerTest, UniformFrameGivesGlobalThreshold255) {
    for (int nValue : {0, 1, 128, 254, 255}) {
        SCOPED_TRACE(nValue);
        std::vector<std::uint8_t> vFrame = UniformFrame(176, 144, static_cast<std::uint8_t>(nValue));
        CBinarizer binarizer;
        // BinarizeGlobal is given no size, so Prepare has to set it first. The two steps are
        // called directly here because Binarize returns the image and not the threshold.
        ASSERT_TRUE(binarizer.Prepare(176, 144));
        EXPECT_EQ(binarizer.BinarizeGlobal(vFrame.data()), 255);
        // With a threshold of 255 even a pixel of 254 is below it and dark; only 255 itself is
        // light.
        std::uint8_t nExpected = nValue < 255 ? kDark : kLight;
        for (std::size_t i = 0; i < vFrame.size(); ++i) ASSERT_EQ(binarizer.m_pBinarized[i], nExpected) << i;
    }
}

TEST(BinarizerTest, PixelEqualToGlobalThresholdIsLight) {
    // Every grey value occurs, so whatever the threshold, some pixels sit on it.
    const int nWidth = 256, nHeight = 20;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    // 7 is odd, so x * 7 modulo 256 takes each value once over the 256 columns, and y only shifts
    // the sequence. Each grey value therefore occurs once per row, 20 times in all.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) vFrame[y * nWidth + x] = static_cast<std::uint8_t>((x * 7 + y) & 0xFF);
    CBinarizer binarizer;
    ASSERT_TRUE(binarizer.Prepare(nWidth, nHeight));
    int nThreshold = binarizer.BinarizeGlobal(vFrame.data());
    // A threshold strictly between the ends leaves both dark and light pixels in this frame, so
    // the comparison below tests both outcomes.
    ASSERT_GT(nThreshold, 0);
    ASSERT_LT(nThreshold, 255);
    int nOnThreshold = 0;
    for (std::size_t i = 0; i < vFrame.size(); ++i) {
        ASSERT_EQ(binarizer.m_pBinarized[i], vFrame[i] < nThreshold ? kDark : kLight) << i;
        nOnThreshold += vFrame[i] == nThreshold;
    }
    // Guards the test itself: without a pixel on the threshold the loop would say nothing about
    // equality.
    EXPECT_GT(nOnThreshold, 0);
}

TEST(BinarizerTest, PixelEqualToLocalThresholdIsLight) {
    // On a uniform frame every node threshold comes out as 0 or 1 and is stored as 1:
    // a pixel of 1 sits on it and is light, a pixel of 0 is below it.
    struct Case {
        std::uint8_t nValue;
        std::uint8_t nExpected;
    } cases[] = {{0, kDark}, {1, kLight}, {2, kLight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.nValue));
        std::vector<std::uint8_t> vFrame = UniformFrame(100, 100, c.nValue);
        CBinarizer binarizer;
        // No global pass is needed first: 100 divides by 10, so the blocks cover the whole frame
        // and leave no border.
        const std::uint8_t* pImage = binarizer.Binarize(vFrame.data(), 100, 100, false);
        ASSERT_NE(pImage, nullptr);
        // 10 x 10 blocks have 11 x 11 = 121 corner nodes. For a frame of 2 the node formula gives
        // 0 + 2 / 25 + 2 x 22 / 25 = 0 + 0 + 1 in whole numbers.
        for (int i = 0; i < 121; ++i) EXPECT_EQ(binarizer.m_pToInterpolate[i], 1) << i;
        for (std::size_t i = 0; i < vFrame.size(); ++i) ASSERT_EQ(pImage[i], c.nExpected) << i;
    }
}

TEST(BinarizerTest, LocalMethodFollowsUnevenLighting) {
    // A checkerboard of 8-pixel squares, 40 above and below a ramp from 40 to 215:
    // one global threshold splits the ramp, the local thresholds keep the squares.
    const int nWidth = 320, nHeight = 240;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    std::vector<bool> vDark(vFrame.size());
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            bool bDark = ((x / 8) + (y / 8)) % 2 == 0;
            // The base runs from 40 at x = 0 to 215 at x = 319, so dark squares span 0 to 175 and
            // light ones 80 to 255. Both kinds use the values 80 to 175, and the limits in the
            // next lines are reached but not exceeded.
            int nBase = 40 + (175 * x) / (nWidth - 1);
            int nValue = bDark ? nBase - 40 : nBase + 40;
            vFrame[y * nWidth + x] = static_cast<std::uint8_t>(nValue < 0 ? 0 : nValue > 255 ? 255 : nValue);
            vDark[y * nWidth + x] = bDark;
        }
    // The share of pixels that came out as they were drawn, 1.0 being a perfect result.
    auto Agreement = [&](const std::uint8_t* pImage) {
        int nRight = 0;
        for (std::size_t i = 0; i < vFrame.size(); ++i) nRight += (pImage[i] == kDark) == vDark[i];
        return static_cast<double>(nRight) / static_cast<double>(vFrame.size());
    };
    CBinarizer binarizer;
    // Each image is scored before the next call can overwrite it. The size divides by 10 both
    // ways, so no border left by the global pass enters the local score.
    double fGlobal = Agreement(binarizer.Binarize(vFrame.data(), nWidth, nHeight, true));
    double fLocal = Agreement(binarizer.Binarize(vFrame.data(), nWidth, nHeight, false));
    // Any single threshold from 80 to 175 misjudges about 95 / 175 of the pixels of one kind or
    // the other, halved because each kind fills half the frame: 27 % wrong, 73 % right at best.
    EXPECT_LT(fGlobal, 0.8);
    EXPECT_GT(fLocal, 0.97);
}

TEST(BinarizerTest, NodeThresholds) {
    // The sums below are (first - second) x k^1.5 x 0.025 + second / 25 + first x 22 / 25 over the
    // near values, with both divisions in whole numbers. The last two values of each group give k,
    // which is 1 when its divisor is 0.
    struct Case {
        const char* pszName;
        CBlockStats statsNear;
        CBlockStats statsWide;
        // The threshold after it is limited to 1 to 255 and cut to a whole number: 0 becomes 1,
        // and 300 becomes 255.
        std::uint8_t nStored;
    } cases[] = {
        // k = 1: 100 x 0.025 + 100 / 25 + 200 x 22 / 25 = 2.5 + 4 + 176.
        {"flat neighbourhood", {200, 100, 50, 10}, {0, 0, 0, 40}, 182},
        // k = 9 x 1 / (1 x 1): 194 x 27 x 0.025 + 0 + 170 = 300.95, beyond a byte.
        {"computed 300", {194, 0, 9, 1}, {0, 0, 1, 1}, 255},
        // k = (1 x 5) / (1 x 2) truncates to 2: 100 x 2 x 1.414 x 0.025 + 0 + 88 = 95.07.
        {"ratio truncated", {100, 0, 5, 1}, {0, 0, 2, 1}, 95},
        {"computed 0", {0, 0, 0, 1}, {0, 0, 0, 1}, 1},
        {"computed 1", {2, 0, 0, 1}, {0, 0, 0, 1}, 1},
        {"computed 2", {3, 0, 0, 1}, {0, 0, 0, 1}, 2},
        // A negative ratio has no root: the node gets the lowest threshold.
        {"negative ratio", {100, 0, -5, 1}, {0, 0, 2, 1}, 1},
        // An empty window keeps its minimum of 255: -6.375 + 10 + 0.
        {"empty near window", {0, 255, 0, 0}, {0, 0, 4, 9}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(StoreNodeThreshold(ComputeNodeThreshold(c.statsNear, c.statsWide)), c.nStored);
    }
    // The computed value itself is not limited. It needs a type wider than a byte, or 300 would
    // wrap to 44 before StoreNodeThreshold could cap it.
    EXPECT_EQ(ComputeNodeThreshold({194, 0, 9, 1}, {0, 0, 1, 1}), 300u);
}

TEST(BinarizerTest, RefusesTinyFramesBeforeTouchingThem) {
    CBinarizer binarizer;
    std::vector<std::uint8_t> vFrame = NoiseFrame(40, 30, 3);
    // A valid frame first, so that the binarizer holds a size which the refused calls could
    // damage.
    ASSERT_NE(binarizer.Binarize(vFrame.data(), 40, 30, true), nullptr);
    // Each side must be at least 10, or a block would be 0 pixels wide or high. The last case has
    // 2^32 pixels, a product that wraps to 0 in 32 bits.
    struct Case {
        int nWidth, nHeight;
    } cases[] = {{9, 30}, {40, 9}, {0, 0}, {-10, 30}, {1, 1}, {1 << 16, 1 << 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight));
        // The frame is smaller than the claimed size: a refusal must not read it.
        std::vector<std::uint8_t> vTiny(1, 0);
        EXPECT_EQ(binarizer.Binarize(vTiny.data(), c.nWidth, c.nHeight, true), nullptr);
        EXPECT_EQ(binarizer.Binarize(vTiny.data(), c.nWidth, c.nHeight, false), nullptr);
        // A refusal leaves the size of the last accepted frame in place.
        EXPECT_EQ(binarizer.m_nWidth, 40);
        EXPECT_EQ(binarizer.m_nHeight, 30);
    }
    // The size is acceptable here, so the null frame alone must cause the refusal.
    EXPECT_EQ(binarizer.Binarize(nullptr, 40, 30, true), nullptr);
}

TEST(BinarizerTest, SmallestAndOddSizedFramesBinarizeLocally) {
    // The smallest accepted sizes give blocks of one pixel and windows that are empty
    // or cover pixels outside the blocks; none of that may fault.
    for (auto [nWidth, nHeight] : {std::pair{10, 10}, {11, 10}, {19, 13}, {10, 255}, {641, 479}}) {
        SCOPED_TRACE(std::to_string(nWidth) + "x" + std::to_string(nHeight));
        std::vector<std::uint8_t> vFrame = NoiseFrame(nWidth, nHeight, 11);
        CBinarizer binarizer;
        // Writes the pixels outside the blocks, which the check below also visits. At 19 x 13 the
        // blocks cover only 10 x 10 pixels; at 641 x 479 they cover 640 x 470.
        ASSERT_NE(binarizer.Binarize(vFrame.data(), nWidth, nHeight, true), nullptr);
        const std::uint8_t* pImage = binarizer.Binarize(vFrame.data(), nWidth, nHeight, false);
        ASSERT_NE(pImage, nullptr);
        for (std::size_t i = 0; i < vFrame.size(); ++i) ASSERT_TRUE(pImage[i] == kDark || pImage[i] == kLight);
    }
}

TEST(BinarizerTest, SizeChangeReplacesTheArrays) {
    CBinarizer binarizer;
    std::vector<std::uint8_t> vSmall = UniformFrame(20, 20, 9);
    std::vector<std::uint8_t> vLarge = UniformFrame(64, 48, 9);
    ASSERT_NE(binarizer.Binarize(vSmall.data(), 20, 20, true), nullptr);
    EXPECT_EQ(binarizer.m_nBlockWidth, 2);
    // The frame grows from 400 to 3072 pixels on the same object, so arrays kept from the first
    // size would be too small.
    ASSERT_NE(binarizer.Binarize(vLarge.data(), 64, 48, false), nullptr);
    EXPECT_EQ(binarizer.m_nWidth, 64);
    EXPECT_EQ(binarizer.m_nHeight, 48);
    EXPECT_EQ(binarizer.m_nBlockWidth, 6);
    EXPECT_EQ(binarizer.m_nBlockHeight, 4);
}

TEST(BinarizerTest, DumpOfFourByTwoImage) {
    const std::uint8_t pImage[8] = {0, 255, 255, 0, 255, 0, 0, 0};
    std::string strPath = testing::TempDir() + "moxel_dump_4x2.bmp";
    ASSERT_TRUE(DumpBinaryImage(strPath.c_str(), pImage, 4, 2));
    std::vector<std::uint8_t> vFile = ReadFile(strPath);
    // Removed before the checks, so a failing assertion leaves no file behind.
    std::remove(strPath.c_str());
    // 14 bytes of file header, 40 of info header, 8 for two colours and 8 pixels; a row of 4 bytes
    // needs no padding. The test stops here on a wrong size because the reads below are not
    // bounds-checked.
    ASSERT_EQ(vFile.size(), 70u);

    struct Field {
        const char* pszName;
        std::size_t nOffset;
        int nBytes;
        std::uint32_t nValue;
    } fields[] = {
        {"signature", 0, 2, 0x4D42}, {"file size", 2, 4, 70},      {"reserved", 6, 4, 0},
        {"pixel offset", 10, 4, 62}, {"header size", 14, 4, 40},   {"width", 18, 4, 4},
        {"height", 22, 4, 2},        {"planes", 26, 2, 1},         {"bits per pixel", 28, 2, 8},
        {"compression", 30, 4, 0},   {"image size", 34, 4, 8},     {"pixels per metre", 38, 8, 0},
        {"colours used", 46, 4, 2},  {"important colours", 50, 4, 0},
        {"black", 54, 4, 0x00000000}, {"white", 58, 4, 0x00FFFFFF},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.pszName);
        // This field is two 4-byte numbers, one per direction, and LittleEndian holds only 32
        // bits, so each half is compared with 0 separately.
        if (f.nBytes == 8) {
            EXPECT_EQ(LittleEndian(vFile, f.nOffset, 4), 0u);
            EXPECT_EQ(LittleEndian(vFile, f.nOffset + 4, 4), 0u);
        } else {
            EXPECT_EQ(LittleEndian(vFile, f.nOffset, f.nBytes), f.nValue);
        }
    }
    // Pixels are stored as indexes into the two colours, so a light pixel of 255 appears as 1.
    const std::vector<std::uint8_t> vPixels(vFile.begin() + 62, vFile.end());
    EXPECT_EQ(vPixels, (std::vector<std::uint8_t>{0, 1, 1, 0, 1, 0, 0, 0}));
}

TEST(BinarizerTest, DumpToFileWritesThePreparedImageOrReportsFailure) {
    CBinarizer binarizer;
    std::string strPath = testing::TempDir() + "moxel_dump_12x10.bmp";
    EXPECT_FALSE(binarizer.DumpToFile(strPath.c_str()));  // nothing prepared yet
    std::vector<std::uint8_t> vFrame = NoiseFrame(12, 10, 5);
    const std::uint8_t* pImage = binarizer.Binarize(vFrame.data(), 12, 10, true);
    ASSERT_NE(pImage, nullptr);
    ASSERT_TRUE(binarizer.DumpToFile(strPath.c_str()));
    std::vector<std::uint8_t> vFile = ReadFile(strPath);
    std::remove(strPath.c_str());
    // 62 bytes before the pixels plus 12 x 10; 12 is a multiple of 4, so the rows have no padding.
    ASSERT_EQ(vFile.size(), 182u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(vFile[62 + i], pImage[i] == kDark ? 0 : 1) << i;
    // The folder is missing, so the file cannot be created and the call must report that.
    EXPECT_FALSE(binarizer.DumpToFile("/nonexistent-folder/binarized.bmp"));
}

TEST(BinarizerTest, LevelCountsAreTheFloatsOfAddingOnePerPixel) {
    // Frames of odd sizes and every value, and one so large that a bin passes 2^24,
    // where adding 1.0 in single precision stops counting.
    struct Case {
        const char* pszWhat;
        std::size_t nPixels;
        bool bOneValue;
    };
    const Case cases[] = {{"noise, odd size", 13 * 7, false}, {"noise, 320 x 240", 320 * 240, false},
                          {"one value past 2^24", (std::size_t{1} << 24) + 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::uint8_t> vPixels = c.bOneValue ? std::vector<std::uint8_t>(c.nPixels, 7) : NoiseFrame(static_cast<int>(c.nPixels), 1, 3);
        float fAdded[256] = {};
        // The reference result, one addition per pixel. From 2^24 = 16777216 on, adding 1.0f
        // rounds back to the same value, so the last case stays there although it has 16777221
        // pixels.
        for (std::uint8_t nPixel : vPixels) fAdded[nPixel] += 1.0f;
        // Left uninitialised: CountLevels has to write all 256 entries, including the zeros of
        // values that do not occur.
        float fCounted[256];
        CountLevels(vPixels.data(), vPixels.size(), fCounted);
        // Exact equality is right for these floats: the counts are whole numbers, and the
        // saturated one must match too.
        for (int v = 0; v < 256; ++v) ASSERT_EQ(fCounted[v], fAdded[v]) << v;
    }
}

}  // namespace
