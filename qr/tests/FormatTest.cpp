/*
 * Checks the tables and module maps that decoding rests on, by comparing them with a written-out
 * list of format words and with the test encoder's own reference functions. The table tests come
 * first: format words, the function map, data module counts and block layouts over all versions.
 * The format tests then try the matcher on every 15-bit word and on both copies in encoded
 * symbols. The last tests look at where the function map places its patterns and at masking, which
 * must change data modules only.
 */
#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/QrDamage.h"
#include "tools/testsupport/QrEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>

using namespace qr;

namespace {

// Gives the level number that indexes the per-level tables. Any letter other than L, M or Q counts
// as H.
int LevelOfLetter(char chLevel) {
    switch (chLevel) {
        case 'L': return 0;
        case 'M': return 1;
        case 'Q': return 2;
        default: return 3;
    }
}

// The valid format information bit sequences of the QR standard (its table of
// format words), most significant bit first, by level and mask.
struct CStandardFormat {
    char chLevel;
    int nMask;
    // Fifteen digits; the terminating zero ends the conversion in WordOfBits.
    const char* pszBits;
};
// The list is written out rather than computed, so that it does not share a mistake with the table
// or the encoder. It covers all 4 * 8 pairs of level and mask.
const CStandardFormat s_StandardFormats[] = {
    {'L', 0, "111011111000100"}, {'L', 1, "111001011110011"}, {'L', 2, "111110110101010"}, {'L', 3, "111100010011101"},
    {'L', 4, "110011000101111"}, {'L', 5, "110001100011000"}, {'L', 6, "110110001000001"}, {'L', 7, "110100101110110"},
    {'M', 0, "101010000010010"}, {'M', 1, "101000100100101"}, {'M', 2, "101111001111100"}, {'M', 3, "101101101001011"},
    {'M', 4, "100010111111001"}, {'M', 5, "100000011001110"}, {'M', 6, "100111110010111"}, {'M', 7, "100101010100000"},
    {'Q', 0, "011010101011111"}, {'Q', 1, "011000001101000"}, {'Q', 2, "011111100110001"}, {'Q', 3, "011101000000110"},
    {'Q', 4, "010010010110100"}, {'Q', 5, "010000110000011"}, {'Q', 6, "010111011011010"}, {'Q', 7, "010101111101101"},
    {'H', 0, "001011010001001"}, {'H', 1, "001001110111110"}, {'H', 2, "001110011100111"}, {'H', 3, "001100111010000"},
    {'H', 4, "000011101100010"}, {'H', 5, "000001001010101"}, {'H', 6, "000110100001100"}, {'H', 7, "000100000111011"},
};

// Shifts the digits in from the right, so the first one ends up highest: "101" goes through 1 and
// 2 to 5.
std::uint32_t WordOfBits(const char* pszBits) {
    std::uint32_t nWord = 0;
    for (const char* p = pszBits; *p != '\0'; ++p) nWord = (nWord << 1) | (*p == '1' ? 1u : 0u);
    return nWord;
}

}  // namespace

TEST(FormatTables, EveryWordOfTheStandardsTableNamesItsLevelAndMask) {
    for (const CStandardFormat& f : s_StandardFormats) {
        SCOPED_TRACE(testing::Message() << f.chLevel << " mask " << f.nMask);
        const std::uint32_t nWord = WordOfBits(f.pszBits);
        const int nIndex = MatchFormatWord(nWord);
        ASSERT_GE(nIndex, 0);
        // The matcher tolerates flipped bits, so a match alone would not show that the table entry
        // is right; the entry itself must equal the word.
        EXPECT_EQ(g_FormatWords[nIndex], nWord);
        // The level indicator in the index is not the level number. M with mask 0 is the word
        // 0x5412, which unmasks to 0 and so has index 0, though M is level 1; L with mask 0
        // unmasks to a word whose top five bits are 01000, index 8, though L is level 0.
        EXPECT_EQ(LevelOfFormatIndex(nIndex), LevelOfLetter(f.chLevel));
        EXPECT_EQ(nIndex & 7, f.nMask);
    }
}

TEST(FormatTables, LevelsAndMasksOfTheIndexAgreeWithTheEncoder) {
    // Going through the indices, rather than the levels and masks, checks each of the 32 entries
    // exactly once.
    for (int k = 0; k < 32; ++k) EXPECT_EQ(g_FormatWords[k], ReferenceFormatWord(k & 7, LevelOfFormatIndex(k))) << k;
}

TEST(FormatTables, FunctionMapIsTheEncodersLayoutForEveryVersion) {
    for (int v = QR_MIN_VERSION; v <= QR_MAX_VERSION; ++v) {
        SCOPED_TRACE(v);
        const std::vector<ETestModule> vLayout = ReferenceModuleLayout(v);
        const std::vector<std::uint8_t> vMap = FunctionMapOf(v);
        ASSERT_EQ(vLayout.size(), vMap.size());
        const int N = Dimension(v);
        int nDiffering = 0;
        for (std::size_t i = 0; i < vMap.size(); ++i) {
            // Indexed by the value of ETestModule, so the order here must follow that of the
            // enumeration.
            static constexpr std::uint8_t s_Classes[] = {MAP_DATA, MAP_FUNCTION, MAP_FORMAT, MAP_VERSION};
            const std::uint8_t nExpected = s_Classes[static_cast<int>(vLayout[i])];
            // The count goes on for every difference, but only the first three are printed, so
            // that a shifted pattern does not flood the output with thousands of modules.
            if (vMap[i] != nExpected && ++nDiffering <= 3)
                ADD_FAILURE() << "module " << i / N << "," << i % N << ": class " << int{vMap[i]} << ", encoder "
                              << int{nExpected};
        }
        EXPECT_EQ(nDiffering, 0);
    }
}

TEST(FormatTables, DataModulesOfTheFunctionMapAreTheRawDataBits) {
    for (int v = QR_MIN_VERSION; v <= QR_MAX_VERSION; ++v) {
        const std::vector<std::uint8_t> vMap = FunctionMapOf(v);
        // Only MAP_DATA modules can hold codeword bits; the format and version areas have classes
        // of their own and are left out of this count.
        const auto nData = std::count(vMap.begin(), vMap.end(), MAP_DATA);
        EXPECT_EQ(static_cast<std::uint32_t>(nData), g_RawDataBits[v - 1]) << v;
        // What is left after whole codewords must be the remainder bits, for example 359 % 8 = 7
        // for version 2.
        EXPECT_EQ(static_cast<int>(g_RawDataBits[v - 1] % 8), ReferenceRemainderBits(v)) << v;
    }
}

TEST(FormatTables, BlocksAddUpAndMatchTheEncoder) {
    for (int v = QR_MIN_VERSION; v <= QR_MAX_VERSION; ++v) {
        for (int l = 0; l < QR_LEVEL_COUNT; ++l) {
            SCOPED_TRACE(testing::Message() << "version " << v << " level " << l);
            // Version 5 at level Q has entry 4 * 4 + 2 = 18. Its 134 codewords less 72 for error
            // correction leave 62, as two blocks of 15 and two of 16.
            const int k = (v - 1) * QR_LEVEL_COUNT + l;
            const int nBlocks = static_cast<int>(g_BlockCounts[k]);
            const int nEcc = static_cast<int>(g_EccCodewords[k]);
            const int nTotal = static_cast<int>(g_RawDataBits[v - 1] / 8);
            const CReferenceBlocks ref = ReferenceBlocks(v, l);
            EXPECT_EQ(nBlocks, ref.m_nShortBlocks + ref.m_nLongBlocks);
            EXPECT_EQ(nEcc, nBlocks * ref.m_nEccPerBlock);
            // A total that agrees is not enough, as the data must also divide into the same short
            // and long blocks.
            EXPECT_EQ(nTotal - nEcc, ref.m_nShortBlocks * ref.m_nShortData + ref.m_nLongBlocks * ref.m_nLongData);
            // The split that the decoder derives gives the same groups.
            std::vector<std::uint8_t> vCodewords(static_cast<std::size_t>(nTotal));
            // The codewords stay zero, since only the sizes of the blocks are looked at here.
            std::vector<CQRBlock> vBlocks;
            ASSERT_TRUE(SplitBlocks(v, l, vCodewords.data(), nTotal, vBlocks));
            int nSum = 0;
            for (std::size_t b = 0; b < vBlocks.size(); ++b) {
                // Short blocks come first. The order matters because the interleaving gives the
                // extra data codewords to the last blocks.
                const bool bLong = static_cast<int>(b) >= ref.m_nShortBlocks;
                EXPECT_EQ(vBlocks[b].m_nDataCount, bLong ? ref.m_nLongData : ref.m_nShortData);
                EXPECT_EQ(vBlocks[b].m_nEccCount, ref.m_nEccPerBlock);
                nSum += static_cast<int>(vBlocks[b].m_vCodewords.size());
            }
            // The sum shows that no codeword is dropped or handed out twice in the sizes.
            EXPECT_EQ(nSum, nTotal);
        }
    }
}

// The loop runs over all 2^15 flip patterns and keeps those with few enough bits set, 1 + 15 + 105
// + 455 = 576 for each word. Pattern 0 is among them, so the undamaged word is tested too.
TEST(FormatWords, EveryWordWithUpToThreeFlippedBitsDecodesToItself) {
    for (int k = 0; k < 32; ++k) {
        for (std::uint32_t nFlips = 0; nFlips < (1u << 15); ++nFlips) {
            if (std::popcount(nFlips) > QR_FORMAT_MAX_DISTANCE) continue;
            ASSERT_EQ(MatchFormatWord(g_FormatWords[k] ^ nFlips), k) << std::hex << nFlips;
        }
    }
}

TEST(FormatWords, OnlyWordsWithinThreeBitsOfAValidOneAreAccepted) {
    // The format code's words lie at least 7 bits apart, so the balls of radius 3
    // around the 32 words are disjoint: exactly 32 * (1 + 15 + 105 + 455) of the
    // 2^15 words lie in one, and every other word is refused.
    constexpr int kWithinThreeBits = 32 * (1 + 15 + 105 + 455);
    int nAccepted = 0;
    for (std::uint32_t nWord = 0; nWord < (1u << 15); ++nWord) {
        const int nIndex = MatchFormatWord(nWord);
        if (nIndex < 0) continue;
        ++nAccepted;
        // Distance and count work together: this line shows that no word too far away is accepted,
        // and the count after the loop shows that no word within reach is refused. Of the 32768
        // words, 18432 are accepted.
        ASSERT_LE(std::popcount(g_FormatWords[nIndex] ^ nWord), QR_FORMAT_MAX_DISTANCE) << std::hex << nWord;
    }
    EXPECT_EQ(nAccepted, kWithinThreeBits);
    // All light, all dark, and a word four bits from its two nearest valid words.
    for (std::uint32_t nWord : {0x0000u, 0x7FFFu, 0x0001u}) EXPECT_EQ(MatchFormatWord(nWord), -1) << std::hex << nWord;
}

TEST(FormatWords, BothCopiesOfEncodedSymbolsReadAsTheirLevelAndMask) {
    // Version 1 has no version information and version 7 is the smallest that has it, so the
    // format areas are read in both layouts.
    for (int nVersion : {1, 7}) {
        for (int nLevel = 0; nLevel < QR_LEVEL_COUNT; ++nLevel) {
            for (int nMask = 0; nMask < 8; ++nMask) {
                SCOPED_TRACE(testing::Message() << "version " << nVersion << " level " << nLevel << " mask " << nMask);
                CTestSymbol symbol;
                ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Numeric, "12345"}}, nVersion, nLevel, nMask, symbol));
                for (QRFormatCopy copy : {QR_FORMAT_SPLIT, QR_FORMAT_TOP_LEFT}) {
                    const std::uint32_t nWord = ReadFormatWord(symbol.m_vModules.data(), symbol.m_nDimension, copy);
                    // The word is compared before it is matched, because the matcher would hide up
                    // to three modules read from a wrong place.
                    EXPECT_EQ(nWord, ReferenceFormatWord(nMask, nLevel)) << "copy " << copy;
                    const int nIndex = MatchFormatWord(nWord);
                    ASSERT_GE(nIndex, 0);
                    EXPECT_EQ(LevelOfFormatIndex(nIndex), nLevel);
                    EXPECT_EQ(nIndex & 7, nMask);
                }
            }
        }
    }
}

TEST(FunctionMap, MarksThePatternsOfEachVersionClass) {
    struct Case {
        int nVersion;
        // Version 7 has the coordinates 6, 22 and 38, which make nine crossings. The three at (6,
        // 6), (6, 38) and (38, 6) would fall on the finders and are left out.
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
        const std::vector<std::uint8_t> vMap = FunctionMapOf(c.nVersion);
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
                // The three corners hold the finders with their separators and the format areas
                // next to them. The bottom-right corner has no finder and is not excluded.
                const bool bCorner = (r < 9 && col < 9) || (r < 9 && col >= N - 8) || (r >= N - 8 && col < 9);
                if (at(r, col) == MAP_FUNCTION && !bCorner && r != 6 && col != 6) ++nAlignModules;
                if (at(r, col) == MAP_VERSION) ++nVersionModules;
            }
        }
        // An alignment square has 5 * 5 = 25 modules. In version 7 the squares centred at (6, 22)
        // and (22, 6) lie across the timing lines, whose row and column the count skips, so each
        // loses 5: 6 * 25 - 10 = 140.
        EXPECT_EQ(nAlignModules, 25 * static_cast<int>(c.vAlignCentres.size()) - (c.nVersion >= 7 ? 2 * 5 : 0));
        // Two version information blocks of 6 * 3 = 18 modules.
        EXPECT_EQ(nVersionModules, c.bVersionInfo ? 36 : 0);
        // Row 6 and column 6 are timing lines even where they cross the format strips in row 8 and
        // column 8, so these two modules are not format modules.
        EXPECT_EQ(at(6, 8), MAP_FUNCTION);
        EXPECT_EQ(at(8, 6), MAP_FUNCTION);
        // This is the module of a QR symbol that is dark whatever the format; the map puts it in
        // the format class.
        EXPECT_EQ(at(N - 8, 8), MAP_FORMAT);
        EXPECT_EQ(at(8, 8), MAP_FORMAT);
    }
}

TEST(Masks, UnmaskingTwiceRestoresAndSparesFunctionModules) {
    // The smallest version whose map has all four module classes, so each kind of function module
    // is shown to be left alone.
    const int v = 7;
    const int N = Dimension(v);
    const std::vector<std::uint8_t> vMap = FunctionMapOf(v);
    std::vector<std::uint8_t> vModules(vMap.size());
    // A fixed mixture of light and dark modules, so that flips in both directions occur.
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
        // Counts the modules that differ from the start, and asks for more than a quarter of the
        // data modules. The bound is loose because the masks do not flip exactly half.
        EXPECT_GT(nFlipped * 4, static_cast<int>(g_RawDataBits[v - 1])) << nMask;
        EXPECT_EQ(std::find(vMasked.begin(), vMasked.end(), vWork), vMasked.end()) << nMask;
        // The masked copy has to be stored before the next call, which undoes the mask in the same
        // buffer.
        vMasked.push_back(vWork);
        ApplyMask(vWork.data(), vMap.data(), N, nMask);
        EXPECT_EQ(vWork, vModules) << nMask;
    }
}
