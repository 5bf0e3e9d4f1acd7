/*
 * Works out which matrix modules carry which codewords and flips chosen ones to make a set number
 * of errors in each block. It learns the layout by feeding the decoder's own routines data that
 * encodes positions: probe matrices give each codeword's first module, and split index bytes give
 * each block's codewords. DamageBlocks joins the two maps, from block to codeword to module.
 * Versions count from 1, and tables are indexed accordingly.
 */
#include "tools/testsupport/QrDamage.h"

#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"

#include <algorithm>

std::vector<std::uint8_t> FunctionMapOf(int nVersion) {
    const int N = qr::Dimension(nVersion);
    std::vector<std::uint8_t> vMap(static_cast<std::size_t>(N * N));
    qr::BuildFunctionMap(nVersion, vMap.data());
    return vMap;
}

std::vector<int> FirstModuleOfCodewords(int nVersion) {
    const int N = qr::Dimension(nVersion);
    // The division drops leftover bits that fill no whole codeword.
    const int nCount = static_cast<int>(g_RawDataBits[nVersion - 1] / 8);
    const std::vector<std::uint8_t> vMap = FunctionMapOf(nVersion);
    // Read the codewords of 15 probe matrices in which every module holds one bit of
    // its own index: the first bit of codeword w in probe k is bit k of the index of
    // w's first module.
    std::vector<int> vFirst(static_cast<std::size_t>(nCount), 0);
    std::vector<std::uint8_t> vProbe(vMap.size());
    std::vector<std::uint8_t> vWords(static_cast<std::size_t>(nCount));
    // Fifteen bits reach every index: the largest symbol, 177 x 177, has 31329 modules, below
    // 32768.
    for (int k = 0; k < 15; ++k) {
        for (int i = 0; i < N * N; ++i) vProbe[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i >> k) & 1);
        std::fill(vWords.begin(), vWords.end(), 0);
        qr::ExtractCodewords(vProbe.data(), vMap.data(), N, vWords.data(), nCount);
        // A codeword's first bit is its top bit. If its first module has index 21, that bit is 1
        // in probes 0, 2 and 4, and 1 + 4 + 16 gives 21 again.
        for (int w = 0; w < nCount; ++w) vFirst[static_cast<std::size_t>(w)] |= ((vWords[static_cast<std::size_t>(w)] >> 7) & 1) << k;
    }
    return vFirst;
}

std::vector<std::vector<int>> CodewordsOfBlocks(int nVersion, int nLevel) {
    const int nCount = static_cast<int>(g_RawDataBits[nVersion - 1] / 8);
    // Split the indices themselves, low and high byte apart.
    std::vector<std::uint8_t> vLow(static_cast<std::size_t>(nCount));
    std::vector<std::uint8_t> vHigh(static_cast<std::size_t>(nCount));
    // Indices can pass 255 while a codeword is one byte. Index 300 travels as low 44 and high 1,
    // and is joined below as 44 | (1 << 8). Both splits use the same version and level, so equal
    // positions belong together.
    for (int i = 0; i < nCount; ++i) {
        vLow[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i & 0xFF);
        vHigh[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i >> 8);
    }
    std::vector<qr::CQRBlock> vLowBlocks;
    std::vector<qr::CQRBlock> vHighBlocks;
    qr::SplitBlocks(nVersion, nLevel, vLow.data(), nCount, vLowBlocks);
    qr::SplitBlocks(nVersion, nLevel, vHigh.data(), nCount, vHighBlocks);
    std::vector<std::vector<int>> vResult(vLowBlocks.size());
    for (std::size_t b = 0; b < vLowBlocks.size(); ++b) {
        for (std::size_t j = 0; j < vLowBlocks[b].m_vCodewords.size(); ++j)
            vResult[b].push_back(vLowBlocks[b].m_vCodewords[j] | (vHighBlocks[b].m_vCodewords[j] << 8));
    }
    return vResult;
}

void DamageBlocks(std::vector<std::uint8_t>& vModules, int nVersion, int nLevel, int nPerBlock, std::mt19937& rng) {
    const std::vector<int> vFirst = FirstModuleOfCodewords(nVersion);
    for (std::vector<int> vBlock : CodewordsOfBlocks(nVersion, nLevel)) {
        // Shuffling a copy of the block and taking its first entries picks distinct codewords;
        // drawing at random could hit one twice and undo the flip.
        std::shuffle(vBlock.begin(), vBlock.end(), rng);
        const std::size_t nHits = std::min(vBlock.size(), static_cast<std::size_t>(nPerBlock));
        for (std::size_t i = 0; i < nHits; ++i) vModules[static_cast<std::size_t>(vFirst[static_cast<std::size_t>(vBlock[i])])] ^= 1;
    }
}

int CorrectableErrorsPerBlock(int nVersion, int nLevel) {
    // The tables hold the levels of one version side by side. The error-correction entry is a
    // total over all blocks, so 52 codewords in 2 blocks make 26 each and 13 correctable errors.
    const int k = (nVersion - 1) * QR_LEVEL_COUNT + nLevel;
    return static_cast<int>(g_EccCodewords[k] / g_BlockCounts[k]) / 2;
}
