#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/QrEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>

using namespace qr;

namespace {

// The BCH(15,5) code word of five data bits: the data in bits 14-10, the remainder
// of data * x^10 by x^10 + x^8 + x^5 + x^4 + x^2 + x + 1 in bits 9-0.
std::uint32_t BchFormatCode(std::uint32_t nData) {
    std::uint32_t nRemainder = nData << 10;
    for (int nBit = 14; nBit >= 10; --nBit) {
        if (nRemainder & (1u << nBit)) nRemainder ^= 0x537u << (nBit - 10);
    }
    return (nData << 10) | nRemainder;
}

std::vector<std::uint8_t> FunctionMap(int nVersion) {
    const int N = Dimension(nVersion);
    std::vector<std::uint8_t> vMap(static_cast<std::size_t>(N * N));
    BuildFunctionMap(nVersion, vMap.data());
    return vMap;
}

}  // namespace

TEST(FormatTables, FormatWordsAreTheMaskedBchCodeOfTheirIndex) {
    for (std::uint32_t k = 0; k < 32; ++k) EXPECT_EQ(g_FormatWords[k], BchFormatCode(k) ^ 0x5412u) << k;
}

TEST(FormatTables, LevelsAndMasksOfTheIndexAgreeWithTheEncoder) {
    for (int k = 0; k < 32; ++k) EXPECT_EQ(g_FormatWords[k], ReferenceFormatWord(k & 7, LevelOfFormatIndex(k))) << k;
}

TEST(FormatTables, AlignmentCoordinatesSpanTheSymbolEvenly) {
    for (int v = 2; v <= QR_MAX_VERSION; ++v) {
        SCOPED_TRACE(v);
        const int n = AlignmentCount(v);
        const std::uint32_t* c = g_AlignmentCoords[v - 1];
        ASSERT_EQ(n, v / 7 + 2);
        EXPECT_EQ(c[0], 6u);
        EXPECT_EQ(static_cast<int>(c[n - 1]), Dimension(v) - 7);
        // Equal even steps from the last one back; only the first step may differ.
        const std::uint32_t nStep = c[n - 1] - c[n - 2];
        EXPECT_EQ(nStep % 2, 0u);
        for (int i = 2; i < n; ++i) EXPECT_EQ(c[i] - c[i - 1], nStep);
        EXPECT_EQ((c[1] - c[0]) % 2, 0u);
    }
    EXPECT_EQ(AlignmentCount(1), 0);
}

TEST(FormatTables, DataModulesOfTheFunctionMapAreTheRawDataBits) {
    for (int v = QR_MIN_VERSION; v <= QR_MAX_VERSION; ++v) {
        const std::vector<std::uint8_t> vMap = FunctionMap(v);
        const auto nData = std::count(vMap.begin(), vMap.end(), MAP_DATA);
        EXPECT_EQ(static_cast<std::uint32_t>(nData), g_RawDataBits[v - 1]) << v;
        EXPECT_EQ(static_cast<int>(g_RawDataBits[v - 1] % 8), ReferenceRemainderBits(v)) << v;
    }
}

TEST(FormatTables, BlocksAddUpAndMatchTheEncoder) {
    for (int v = QR_MIN_VERSION; v <= QR_MAX_VERSION; ++v) {
        for (int l = 0; l < QR_LEVEL_COUNT; ++l) {
            SCOPED_TRACE(testing::Message() << "version " << v << " level " << l);
            const int k = (v - 1) * QR_LEVEL_COUNT + l;
            const int nBlocks = static_cast<int>(g_BlockCounts[k]);
            const int nEcc = static_cast<int>(g_EccCodewords[k]);
            const int nTotal = static_cast<int>(g_RawDataBits[v - 1] / 8);
            const CReferenceBlocks ref = ReferenceBlocks(v, l);
            EXPECT_EQ(nBlocks, ref.m_nShortBlocks + ref.m_nLongBlocks);
            EXPECT_EQ(nEcc, nBlocks * ref.m_nEccPerBlock);
            EXPECT_EQ(nTotal - nEcc, ref.m_nShortBlocks * ref.m_nShortData + ref.m_nLongBlocks * ref.m_nLongData);
            // The split that the decoder derives gives the same groups.
            std::vector<std::uint8_t> vCodewords(static_cast<std::size_t>(nTotal));
            std::vector<CQRBlock> vBlocks;
            ASSERT_TRUE(SplitBlocks(v, l, vCodewords.data(), nTotal, vBlocks));
            int nSum = 0;
            for (std::size_t b = 0; b < vBlocks.size(); ++b) {
                const bool bLong = static_cast<int>(b) >= ref.m_nShortBlocks;
                EXPECT_EQ(vBlocks[b].m_nDataCount, bLong ? ref.m_nLongData : ref.m_nShortData);
                EXPECT_EQ(vBlocks[b].m_nEccCount, ref.m_nEccPerBlock);
                nSum += static_cast<int>(vBlocks[b].m_vCodewords.size());
            }
            EXPECT_EQ(nSum, nTotal);
        }
    }
}

TEST(FormatWords, EveryWordWithUpToThreeFlippedBitsDecodesToItself) {
    for (int k = 0; k < 32; ++k) {
        for (std::uint32_t nFlips = 0; nFlips < (1u << 15); ++nFlips) {
            if (std::popcount(nFlips) > QR_FORMAT_MAX_DISTANCE) continue;
            ASSERT_EQ(MatchFormatWord(g_FormatWords[k] ^ nFlips), k) << std::hex << nFlips;
        }
    }
}

TEST(FormatWords, WordsFourOrMoreBitsFromEveryValidOneAreRefused) {
    // All light, all dark, and a word four bits from its two nearest valid words.
    for (std::uint32_t nWord : {0x0000u, 0x7FFFu, 0x0001u}) EXPECT_EQ(MatchFormatWord(nWord), -1) << std::hex << nWord;
    int nRefused = 0;
    for (std::uint32_t nWord = 0; nWord < (1u << 15); ++nWord) {
        int nNearest = 15;
        for (std::uint32_t w : g_FormatWords) nNearest = std::min(nNearest, std::popcount(w ^ nWord));
        EXPECT_EQ(MatchFormatWord(nWord) >= 0, nNearest <= QR_FORMAT_MAX_DISTANCE);
        nRefused += nNearest > QR_FORMAT_MAX_DISTANCE;
    }
    EXPECT_GT(nRefused, 0);
}

TEST(FunctionMap, MarksThePatternsOfEachVersionClass) {
    struct Case {
        int nVersion;
        std::vector<std::pair<int, int>> vAlignCentres;  // (row, column)
        bool bVersionInfo;
    } cases[] = {
        {1, {}, false},
        {2, {{18, 18}}, false},
        {6, {{34, 34}}, false},
        {7, {{6, 22}, {22, 6}, {22, 22}, {22, 38}, {38, 22}, {38, 38}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        const int N = Dimension(c.nVersion);
        const std::vector<std::uint8_t> vMap = FunctionMap(c.nVersion);
        auto at = [&](int r, int col) { return vMap[static_cast<std::size_t>(r * N + col)]; };
        for (auto [r, col] : c.vAlignCentres) {
            for (int dr = -2; dr <= 2; ++dr) {
                for (int dc = -2; dc <= 2; ++dc) EXPECT_EQ(at(r + dr, col + dc), MAP_FUNCTION);
            }
        }
        // Alignment squares apart from the finders: every function module outside the
        // corners, the timing lines and the format and version areas is one of them.
        int nAlignModules = 0;
        int nVersionModules = 0;
        for (int r = 0; r < N; ++r) {
            for (int col = 0; col < N; ++col) {
                const bool bCorner = (r < 9 && col < 9) || (r < 9 && col >= N - 8) || (r >= N - 8 && col < 9);
                if (at(r, col) == MAP_FUNCTION && !bCorner && r != 6 && col != 6) ++nAlignModules;
                if (at(r, col) == MAP_VERSION) ++nVersionModules;
            }
        }
        EXPECT_EQ(nAlignModules, 25 * static_cast<int>(c.vAlignCentres.size()) - (c.nVersion >= 7 ? 2 * 5 : 0));
        EXPECT_EQ(nVersionModules, c.bVersionInfo ? 36 : 0);
        EXPECT_EQ(at(6, 8), MAP_FUNCTION);
        EXPECT_EQ(at(8, 6), MAP_FUNCTION);
        EXPECT_EQ(at(N - 8, 8), MAP_FORMAT);
        EXPECT_EQ(at(8, 8), MAP_FORMAT);
    }
}

TEST(Masks, UnmaskingTwiceRestoresAndSparesFunctionModules) {
    const int v = 7;
    const int N = Dimension(v);
    const std::vector<std::uint8_t> vMap = FunctionMap(v);
    std::vector<std::uint8_t> vModules(vMap.size());
    for (std::size_t i = 0; i < vModules.size(); ++i) vModules[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 2);
    std::vector<std::vector<std::uint8_t>> vMasked;
    for (int nMask = 0; nMask < 8; ++nMask) {
        std::vector<std::uint8_t> vWork(vModules);
        ApplyMask(vWork.data(), vMap.data(), N, nMask);
        for (std::size_t i = 0; i < vWork.size(); ++i) {
            if (vMap[i] != MAP_DATA) {
                ASSERT_EQ(vWork[i], vModules[i]);
            }
        }
        // Each mask flips close to half the data modules, and no two masks agree.
        const auto nFlipped = std::inner_product(vWork.begin(), vWork.end(), vModules.begin(), 0, std::plus<>(), std::not_equal_to<>());
        EXPECT_GT(nFlipped * 4, static_cast<int>(g_RawDataBits[v - 1])) << nMask;
        EXPECT_EQ(std::find(vMasked.begin(), vMasked.end(), vWork), vMasked.end()) << nMask;
        vMasked.push_back(vWork);
        ApplyMask(vWork.data(), vMap.data(), N, nMask);
        EXPECT_EQ(vWork, vModules) << nMask;
    }
}
