// Decoding, second stage: the codewords in placement order, their blocks and the
// error correction of each block.

#include "qr/QRCode.h"
#include "qr/QRDecoding.h"
#include "qr/RSDecoder.h"
#include "qr/VersionTables.h"

#include "base/Assert.h"

namespace qr {

namespace {

// The vertical timing pattern's column, which no two-column strip includes.
constexpr int s_nTimingColumn = 6;

}  // namespace

// Walks the matrix in two-column strips from the right edge, alternately upwards and downwards,
// and packs the data modules into bytes. It stops at nCount codewords; a last group of fewer than
// 8 bits is never stored.
void ExtractCodewords(const std::uint8_t* pModules, const std::uint8_t* pMap, int nDimension, std::uint8_t* pCodewords, int nCount) {
    int nWord = 0;
    int nBits = 0;
    unsigned nAccumulator = 0;
    bool bUpwards = true;
    for (int nRight = nDimension - 1; nRight > 0 && nWord < nCount; nRight -= 2, bUpwards = !bUpwards) {
        // Changing nRight itself shifts all later strips too: for dimension 21 they start at
        // columns 20, 18, 16, 14, 12, 10, 8, then 5, 3 and 1.
        if (nRight == s_nTimingColumn) nRight = s_nTimingColumn - 1;
        for (int nStep = 0; nStep < nDimension && nWord < nCount; ++nStep) {
            const int nRow = bUpwards ? nDimension - 1 - nStep : nStep;
            for (int nColumn = nRight; nColumn >= nRight - 1 && nWord < nCount; --nColumn) {
                const int nIndex = nRow * nDimension + nColumn;
                // Function modules take up no bit, so a codeword can continue past them and across
                // strips.
                if (pMap[nIndex] != MAP_DATA) continue;
                ASSERT(pModules[nIndex] == 0 || pModules[nIndex] == 1);
                // The first module read ends up as the highest bit of the codeword.
                nAccumulator = (nAccumulator << 1) | (pModules[nIndex] != 0 ? 1u : 0u);
                if (++nBits == 8) {
                    pCodewords[nWord++] = static_cast<std::uint8_t>(nAccumulator);
                    nAccumulator = 0;
                    nBits = 0;
                }
            }
        }
    }
}

// Undoes the interleaving, giving each block its data codewords followed by its error-correction
// codewords. The tables are indexed before anything is checked, so the caller must pass a valid
// version and level.
bool SplitBlocks(int nVersion, int nLevel, const std::uint8_t* pCodewords, int nCount, std::vector<CQRBlock>& vBlocks) {
    const int k = (nVersion - 1) * QR_LEVEL_COUNT + nLevel;
    const int nBlocks = static_cast<int>(g_BlockCounts[k]);
    const int nEcc = static_cast<int>(g_EccCodewords[k]);
    const int nData = nCount - nEcc;
    ASSERT(nCount == static_cast<int>(g_RawDataBits[nVersion - 1] / 8));
    // The reads below rely on this exact count to stay inside pCodewords.
    if (nCount != static_cast<int>(g_RawDataBits[nVersion - 1] / 8) || nData <= 0) return false;

    // The first blocks hold nShort data codewords, the last nLong blocks one more; all
    // hold the same number of error-correction codewords. Codewords are interleaved
    // column by column over the blocks, the longer blocks' extra codewords last.
    const int nShort = nData / nBlocks;
    // For example, 62 data codewords in 4 blocks give nShort 15 and nLong 2: blocks 0 and 1 hold
    // 15, blocks 2 and 3 hold 16.
    const int nLong = nData % nBlocks;
    const int nEccPerBlock = nEcc / nBlocks;
    vBlocks.assign(static_cast<std::size_t>(nBlocks), CQRBlock());
    for (int b = 0; b < nBlocks; ++b) {
        CQRBlock& block = vBlocks[static_cast<std::size_t>(b)];
        const bool bLonger = b >= nBlocks - nLong;
        block.m_nDataCount = nShort + (bLonger ? 1 : 0);
        block.m_nEccCount = nEccPerBlock;
        block.m_vCodewords.reserve(static_cast<std::size_t>(block.m_nDataCount + nEccPerBlock));
        for (int i = 0; i < nShort; ++i) block.m_vCodewords.push_back(pCodewords[i * nBlocks + b]);
        // In that example the extras follow the 60 evenly shared codewords: block 2 takes index 60
        // and block 3 takes 61.
        if (bLonger) block.m_vCodewords.push_back(pCodewords[nShort * nBlocks + (b - (nBlocks - nLong))]);
        // Error correction starts at nData, so there block 2 reads indexes 64, 68, 72 and so on.
        for (int i = 0; i < nEccPerBlock; ++i) block.m_vCodewords.push_back(pCodewords[nData + i * nBlocks + b]);
    }
    return true;
}

// Appends the blocks' data to vData without clearing it first, while nCorrected restarts at 0.
// After a false result vData may hold only the blocks before the failure or, without
// bStopAtFailure, the failed block's data as well, so it is not a complete message.
bool CorrectBlocks(int nVersion, int nLevel, const std::uint8_t* pCodewords, int nCount, std::vector<std::int32_t>& vData,
                   int& nCorrected, bool bStopAtFailure) {
    nCorrected = 0;
    std::vector<CQRBlock> vBlocks;
    if (!SplitBlocks(nVersion, nLevel, pCodewords, nCount, vBlocks)) return false;
    const int k = (nVersion - 1) * QR_LEVEL_COUNT + nLevel;
    Trace("Number of blocks: %d", static_cast<int>(g_BlockCounts[k]));
    Trace("Number of data codewords: %d", nCount - static_cast<int>(g_EccCodewords[k]));
    Trace("Number of ECC codewords: %d", static_cast<int>(g_EccCodewords[k]));

    bool bAllCorrected = true;
    for (std::size_t b = 0; b < vBlocks.size(); ++b) {
        CQRBlock& block = vBlocks[b];
        CRSDecoder decoder;
        decoder.Correct(block.m_vCodewords, block.m_nEccCount);
        if (decoder.m_bCorrected) {
            nCorrected += decoder.m_nErrors;
        } else {
            Trace("Couldn't recover block #%d", static_cast<int>(b));
            bAllCorrected = false;
            if (bStopAtFailure) return false;
        }
        // Only the leading data codewords are kept. Appending in block order restores the message
        // order that interleaving had spread out.
        vData.insert(vData.end(), block.m_vCodewords.begin(), block.m_vCodewords.begin() + block.m_nDataCount);
    }
    Trace("RS decoder has corrected %d error(s)", nCorrected);
    return bAllCorrected;
}

}  // namespace qr

// Reads the modules as they stand, so the function map must match m_nDimension and the mask must
// already be removed. pCodewords needs room for nCount bytes.
bool CQRCode::ExtractCodewords(std::uint8_t* pCodewords, int nCount) {
    qr::ExtractCodewords(m_pModules.get(), m_pFunctionMap.get(), m_nDimension, pCodewords, nCount);
    return true;
}

// Needs m_nVersion and m_nECLevel to be set, since they select the block layout. The number of
// corrected errors is not passed on.
bool CQRCode::CorrectBlocks(const std::uint8_t* pCodewords, int nCount, std::vector<std::int32_t>& vData) {
    int nCorrected = 0;
    // A symbol with one block beyond repair is no symbol: the rest is not worth correcting.
    return qr::CorrectBlocks(m_nVersion, m_nECLevel, pCodewords, nCount, vData, nCorrected, true);
}
