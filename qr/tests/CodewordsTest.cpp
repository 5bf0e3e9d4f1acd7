/*
 * Checks the step from a symbol's modules to corrected data: reading codewords along the placement
 * walk, dealing them out to blocks, and correcting each block. The first tests use hand-made
 * modules or numbered codewords, so that an expected value can be worked out from its position
 * alone. The last one takes an encoded symbol, removes its mask, reads its codewords and damages
 * chosen blocks. The order matters there: a codeword read before unmasking would not belong to its
 * block's code.
 */
#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/QrDamage.h"

#include <gtest/gtest.h>

#include <random>

using namespace qr;

namespace {

// The codewords of an encoded symbol, read with its mask removed.
std::vector<std::uint8_t> CodewordsOf(const CTestSymbol& symbol, int nMask) {
    const int N = symbol.m_nDimension;
    const std::vector<std::uint8_t> vMap = FunctionMapOf(symbol.m_nVersion);
    // ApplyMask works in place, so the symbol's own modules are copied first.
    std::vector<std::uint8_t> vModules(symbol.m_vModules);
    // The mask is an XOR on the data modules, so applying the symbol's own mask once more removes
    // it.
    ApplyMask(vModules.data(), vMap.data(), N, nMask);
    // The division drops the remainder bits: version 2 has 359 data modules, which gives 44
    // codewords.
    std::vector<std::uint8_t> vWords(g_RawDataBits[symbol.m_nVersion - 1] / 8, 0);
    ExtractCodewords(vModules.data(), vMap.data(), N, vWords.data(), static_cast<int>(vWords.size()));
    return vWords;
}

}  // namespace

// Each case sets a single module in an empty matrix and expects a single bit in a single codeword,
// which ties that module to one place in the walk. The fifth strip begins with codeword 12, as
// four strips of 24 modules come before it. Module (5, 12) follows 28 modules of that strip, rows
// 20 to 7, so it is bit 4 from the top of codeword 15: 0x80 >> 4 = 0x08.
TEST(Codewords, Version1PlacementWalksTwoColumnStripsAroundTheTimingColumn) {
    struct Case {
        int nRow, nColumn;
        int nWord;
        int nValue;
    } cases[] = {
        {20, 20, 0, 0x80}, {20, 19, 0, 0x40}, {19, 20, 0, 0x20}, {17, 19, 0, 0x01},  // up the first strip
        {9, 18, 3, 0x80},                                                            // down the second
        {20, 12, 12, 0x80},                                                          // full-height strip
        {5, 12, 15, 0x08},                                                           // past the timing row
        {9, 5, 23, 0x80}, {12, 3, 24, 0x80}, {9, 1, 25, 0x80}, {12, 0, 25, 0x01},    // left of column 6
    };
    const int v = 1;
    const int N = Dimension(v);
    const std::vector<std::uint8_t> vMap = FunctionMapOf(v);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.nRow << "," << c.nColumn);
        std::vector<std::uint8_t> vModules(vMap.size(), 0);
        vModules[static_cast<std::size_t>(c.nRow * N + c.nColumn)] = 1;
        std::vector<std::uint8_t> vWords(26, 0);
        ExtractCodewords(vModules.data(), vMap.data(), N, vWords.data(), 26);
        for (int w = 0; w < 26; ++w) EXPECT_EQ(vWords[static_cast<std::size_t>(w)], w == c.nWord ? c.nValue : 0) << w;
    }
}

TEST(Codewords, RemainderModulesAreNotRead) {
    // Version 2 has 359 data modules: 44 codewords and 7 remainder modules at the end
    // of the walk, in the bottom-left strips.
    const int v = 2;
    const int N = Dimension(v);
    const std::vector<std::uint8_t> vMap = FunctionMapOf(v);
    std::vector<std::uint8_t> vModules(vMap.size(), 1);
    // One entry more than is asked for, kept at 0 to show a write past the count.
    std::vector<std::uint8_t> vWords(45, 0);
    ExtractCodewords(vModules.data(), vMap.data(), N, vWords.data(), 44);
    for (int w = 0; w < 44; ++w) EXPECT_EQ(vWords[static_cast<std::size_t>(w)], 0xFF);
    EXPECT_EQ(vWords[44], 0) << "nothing is written past the count";
}

TEST(Blocks, Version5QSplitGivesTheLongerBlocksTheLastDataCodewords) {
    std::vector<std::uint8_t> vWords(134);
    // Each codeword holds its own index, so a block's contents tell where they were taken from.
    for (std::size_t i = 0; i < vWords.size(); ++i) vWords[i] = static_cast<std::uint8_t>(i);
    std::vector<CQRBlock> vBlocks;
    ASSERT_TRUE(SplitBlocks(5, 2, vWords.data(), 134, vBlocks));
    ASSERT_EQ(vBlocks.size(), 4u);
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        const CQRBlock& block = vBlocks[static_cast<std::size_t>(b)];
        ASSERT_EQ(block.m_nDataCount, b < 2 ? 15 : 16);
        ASSERT_EQ(block.m_nEccCount, 18);
        ASSERT_EQ(block.m_vCodewords.size(), static_cast<std::size_t>(block.m_nDataCount + 18));
        for (int i = 0; i < 15; ++i) EXPECT_EQ(block.m_vCodewords[static_cast<std::size_t>(i)], i * 4 + b);
        if (b >= 2) {
            // Only blocks 2 and 3 have a sixteenth data codeword, and these follow the 60
            // interleaved ones: 58 + 2 = 60 and 58 + 3 = 61. Error correction therefore starts at
            // 62.
            EXPECT_EQ(block.m_vCodewords[15], 58 + b);
        }
        for (int j = 0; j < 18; ++j) EXPECT_EQ(block.m_vCodewords[static_cast<std::size_t>(block.m_nDataCount + j)], 62 + j * 4 + b);
    }
    EXPECT_FALSE(SplitBlocks(5, 2, vWords.data(), 133, vBlocks)) << "a count other than the version's is refused";
}

TEST(Blocks, OneUncorrectableBlockFailsTheSymbolButTheOthersAreCorrected) {
    CTestSymbol symbol;
    const int nMask = 3;
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "block damage"}}, 5, 2, nMask, symbol));
    const std::vector<std::uint8_t> vClean = CodewordsOf(symbol, nMask);
    std::vector<std::int32_t> vExpected;
    // Starts at -1, so that the 0 expected below must have been written by the call.
    int nCorrected = -1;
    ASSERT_TRUE(CorrectBlocks(5, 2, vClean.data(), 134, vExpected, nCorrected));
    EXPECT_EQ(nCorrected, 0);
    ASSERT_EQ(vExpected.size(), 62u);

    // Block 0 gets 2 wrong codewords, block 1 ten (one more than it can take).
    const std::vector<std::vector<int>> vBlocks = CodewordsOfBlocks(5, 2);
    std::vector<std::uint8_t> vDamaged(vClean);
    for (int i = 0; i < 2; ++i) vDamaged[static_cast<std::size_t>(vBlocks[0][static_cast<std::size_t>(i)])] ^= 0xFF;
    // The stride of 3 picks ten different codewords, entries 0 to 27 of the block's 33. With 18
    // error-correction codewords a block can take 18 / 2 = 9 errors.
    for (int i = 0; i < 10; ++i) vDamaged[static_cast<std::size_t>(vBlocks[1][static_cast<std::size_t>(i * 3)])] ^= 0x81;
    std::vector<std::int32_t> vData;
    EXPECT_FALSE(CorrectBlocks(5, 2, vDamaged.data(), 134, vData, nCorrected));
    // Only block 0's two corrections count; the failed block adds nothing.
    EXPECT_EQ(nCorrected, 2);
    ASSERT_EQ(vData.size(), 62u);
    // The data lies block after block: 15 + 15 + 16 + 16 = 62. Entries 15 to 29 belong to the
    // failed block and are not compared.
    EXPECT_TRUE(std::equal(vData.begin(), vData.begin() + 15, vExpected.begin())) << "block 0 corrected";
    EXPECT_TRUE(std::equal(vData.begin() + 30, vData.end(), vExpected.begin() + 30)) << "blocks 2 and 3 untouched";
}
