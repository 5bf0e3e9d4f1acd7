#include "qr/RSDecoder.h"
#include "qr/VersionTables.h"

#include "qr/tests/FieldReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <utility>

namespace {


// A systematic encoder of its own: the remainder of data * x^E by the generator with
// the roots 2^0 .. 2^(E-1), written with the bitwise product above.
class CTestEncoder {
public:
    explicit CTestEncoder(int nEcc) : m_nEcc(nEcc) {
        m_vGenerator = {1};
        int nRoot = 1;
        for (int i = 0; i < nEcc; ++i) {
            std::vector<int> vNext(m_vGenerator.size() + 1, 0);
            for (std::size_t j = 0; j < m_vGenerator.size(); ++j) {
                vNext[j] ^= m_vGenerator[j];
                vNext[j + 1] ^= ReferenceMultiply(m_vGenerator[j], nRoot);
            }
            m_vGenerator.swap(vNext);
            nRoot = ReferenceMultiply(nRoot, 2);
        }
    }

    std::vector<std::int32_t> Encode(const std::vector<std::int32_t>& vData) const {
        std::vector<int> vRemainder(static_cast<std::size_t>(m_nEcc), 0);
        for (std::int32_t d : vData) {
            const int nFactor = d ^ vRemainder[0];
            vRemainder.erase(vRemainder.begin());
            vRemainder.push_back(0);
            for (int j = 0; j < m_nEcc; ++j) vRemainder[static_cast<std::size_t>(j)] ^= ReferenceMultiply(m_vGenerator[static_cast<std::size_t>(j) + 1], nFactor);
        }
        std::vector<std::int32_t> vBlock(vData);
        vBlock.insert(vBlock.end(), vRemainder.begin(), vRemainder.end());
        return vBlock;
    }

    bool IsCodeword(const std::vector<std::int32_t>& vBlock) const {
        const std::vector<std::int32_t> vData(vBlock.begin(), vBlock.end() - m_nEcc);
        return Encode(vData) == vBlock;
    }

    const std::vector<int>& Generator() const { return m_vGenerator; }

private:
    int m_nEcc;
    std::vector<int> m_vGenerator;
};

// Every (block length, error-correction codewords) pair that a QR symbol uses.
std::set<std::pair<int, int>> QrBlockShapes() {
    std::set<std::pair<int, int>> shapes;
    for (int v = QR_MIN_VERSION; v <= QR_MAX_VERSION; ++v) {
        for (int l = 0; l < QR_LEVEL_COUNT; ++l) {
            const int k = (v - 1) * QR_LEVEL_COUNT + l;
            const int nBlocks = static_cast<int>(g_BlockCounts[k]);
            const int nEcc = static_cast<int>(g_EccCodewords[k]) / nBlocks;
            const int nData = static_cast<int>(g_RawDataBits[v - 1] / 8 - g_EccCodewords[k]);
            shapes.insert({nData / nBlocks + nEcc, nEcc});
            if (nData % nBlocks != 0) shapes.insert({nData / nBlocks + 1 + nEcc, nEcc});
        }
    }
    return shapes;
}

std::vector<std::int32_t> RandomCodeword(const CTestEncoder& encoder, int nLength, int nEcc, std::mt19937& rng) {
    std::vector<std::int32_t> vData(static_cast<std::size_t>(nLength - nEcc));
    for (auto& d : vData) d = static_cast<std::int32_t>(rng() % 256);
    return encoder.Encode(vData);
}

// Adds nErrors non-zero error values at distinct random positions.
void AddErrors(std::vector<std::int32_t>& vBlock, int nErrors, std::mt19937& rng) {
    std::vector<int> vPositions(vBlock.size());
    for (std::size_t i = 0; i < vPositions.size(); ++i) vPositions[i] = static_cast<int>(i);
    std::shuffle(vPositions.begin(), vPositions.end(), rng);
    for (int i = 0; i < nErrors; ++i) vBlock[static_cast<std::size_t>(vPositions[static_cast<std::size_t>(i)])] ^= static_cast<std::int32_t>(1 + rng() % 255);
}

}  // namespace

TEST(RSDecoder, QrUsesTheExpectedBlockShapes) {
    const auto shapes = QrBlockShapes();
    for (const auto& [nLength, nEcc] : shapes) {
        EXPECT_LT(nLength, 256);
        EXPECT_GE(nEcc, 7);
        EXPECT_LE(nEcc, 30);
    }
    // Known extremes: version 1-H's single 26-codeword block, and 1-L's 7 ECC words.
    EXPECT_TRUE(shapes.count({26, 17}));
    EXPECT_TRUE(shapes.count({26, 7}));
}

TEST(RSDecoder, CorrectsUpToHalfTheEccCodewordsForEveryQrBlockShape) {
    std::mt19937 rng(20261218);
    for (const auto& [nLength, nEcc] : QrBlockShapes()) {
        const CTestEncoder encoder(nEcc);
        for (int nErrors = 0; nErrors <= nEcc / 2; ++nErrors) {
            for (int nTrial = 0; nTrial < 3; ++nTrial) {
                SCOPED_TRACE(testing::Message() << "length " << nLength << ", ecc " << nEcc << ", errors " << nErrors);
                const std::vector<std::int32_t> vOriginal = RandomCodeword(encoder, nLength, nEcc, rng);
                std::vector<std::int32_t> vBlock(vOriginal);
                AddErrors(vBlock, nErrors, rng);
                CRSDecoder decoder;
                decoder.Correct(vBlock, nEcc);
                ASSERT_TRUE(decoder.m_bCorrected);
                EXPECT_EQ(decoder.m_nErrors, nErrors);
                ASSERT_EQ(vBlock, vOriginal);
            }
        }
    }
}

TEST(RSDecoder, CorrectsTheFirstAndLastCodewordOfEveryQrBlockShape) {
    std::mt19937 rng(7);
    for (const auto& [nLength, nEcc] : QrBlockShapes()) {
        const CTestEncoder encoder(nEcc);
        for (int nPosition : {0, nLength - 1}) {
            SCOPED_TRACE(testing::Message() << "length " << nLength << ", position " << nPosition);
            const std::vector<std::int32_t> vOriginal = RandomCodeword(encoder, nLength, nEcc, rng);
            std::vector<std::int32_t> vBlock(vOriginal);
            vBlock[static_cast<std::size_t>(nPosition)] ^= 0x5A;
            CRSDecoder decoder;
            decoder.Correct(vBlock, nEcc);
            ASSERT_TRUE(decoder.m_bCorrected);
            EXPECT_EQ(decoder.m_nErrors, 1);
            EXPECT_EQ(vBlock, vOriginal);
        }
    }
}

// Beyond half the ECC codewords a block must not come back as a clean success unless
// it really is a code word (another one than sent: a miscorrection). The rate of
// those is printed; for QR's shapes it is far below one in a thousand. With an odd
// number of ECC codewords, (E + 1) / 2 errors are always refused.
TEST(RSDecoder, MoreErrorsAreRefusedOrRarelyMiscorrectedNeverLeftInvalid) {
    std::mt19937 rng(99);
    int nTrials = 0;
    int nMiscorrected = 0;
    for (const auto& [nLength, nEcc] : QrBlockShapes()) {
        const CTestEncoder encoder(nEcc);
        for (int nErrors = nEcc / 2 + 1; nErrors <= std::min(nEcc + 2, nLength); ++nErrors) {
            for (int nTrial = 0; nTrial < 4; ++nTrial, ++nTrials) {
                SCOPED_TRACE(testing::Message() << "length " << nLength << ", ecc " << nEcc << ", errors " << nErrors);
                const std::vector<std::int32_t> vOriginal = RandomCodeword(encoder, nLength, nEcc, rng);
                std::vector<std::int32_t> vBlock(vOriginal);
                AddErrors(vBlock, nErrors, rng);
                const std::vector<std::int32_t> vReceived(vBlock);
                CRSDecoder decoder;
                decoder.Correct(vBlock, nEcc);
                if (!decoder.m_bCorrected) {
                    EXPECT_EQ(vBlock, vReceived) << "a refused block is left as it was";
                    continue;
                }
                // Code words lie E + 1 apart, so with at most E - E/2 errors no other
                // one is within E/2 of the received block.
                EXPECT_GT(nErrors, nEcc - nEcc / 2) << "corrected beyond the sure distance";
                ++nMiscorrected;
                EXPECT_TRUE(encoder.IsCodeword(vBlock));
                EXPECT_NE(vBlock, vOriginal);
                EXPECT_LE(decoder.m_nErrors, nEcc / 2);
            }
        }
    }
    std::printf("Reed-Solomon beyond capacity: %d miscorrected of %d blocks\n", nMiscorrected, nTrials);
    EXPECT_LT(nMiscorrected * 1000, nTrials);
}

TEST(RSDecoder, UndamagedBlockIsLeftAlone) {
    std::mt19937 rng(3);
    const CTestEncoder encoder(10);
    const std::vector<std::int32_t> vOriginal = RandomCodeword(encoder, 26, 10, rng);
    std::vector<std::int32_t> vBlock(vOriginal);
    CRSDecoder decoder;
    decoder.Correct(vBlock, 10);
    EXPECT_TRUE(decoder.m_bCorrected);
    EXPECT_EQ(decoder.m_nErrors, 0);
    EXPECT_EQ(vBlock, vOriginal);
}

// An error pattern whose only non-zero syndrome is the first leaves the key equation
// with a constant locator: no position to correct, yet the block is not a code word.
TEST(RSDecoder, NonZeroSyndromesWithoutErrorLocationsAreRefused) {
    const int nEcc = 10;
    const CTestEncoder encoder(nEcc);
    std::mt19937 rng(5);
    const std::vector<std::int32_t> vOriginal = RandomCodeword(encoder, 44, nEcc, rng);
    // e(x) = generator / (x - 1) vanishes at 2^1 .. 2^(E-1) but not at 1.
    const CTestEncoder partial(nEcc);
    std::vector<int> vQuotient;
    {
        std::vector<int> vRemainder(partial.Generator());
        for (std::size_t i = 0; i + 1 < vRemainder.size(); ++i) {
            vQuotient.push_back(vRemainder[i]);
            vRemainder[i + 1] ^= vRemainder[i];  // subtract q * (x + 1)
        }
    }
    std::vector<std::int32_t> vBlock(vOriginal);
    for (std::size_t i = 0; i < vQuotient.size(); ++i) vBlock[vBlock.size() - vQuotient.size() + i] ^= vQuotient[i];
    const std::vector<std::int32_t> vReceived(vBlock);
    CRSDecoder decoder;
    decoder.Correct(vBlock, nEcc);
    EXPECT_FALSE(decoder.m_bCorrected);
    EXPECT_EQ(vBlock, vReceived);
}
