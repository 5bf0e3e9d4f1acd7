// Time of CQRCode::Decode on module matrices of versions 2, 10 and 40, and of the
// Reed-Solomon correction of single blocks.

#include "qr/QRCode.h"
#include "qr/QRDecoding.h"
#include "qr/RSDecoder.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/ModuleMatrix.h"
#include "tools/testsupport/QrDamage.h"
#include "tools/testsupport/QrEncoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A byte-mode symbol of the version and level filled with text.
bool MakeFullSymbol(int nVersion, int nLevel, CTestSymbol& symbol) {
    const int k = (nVersion - 1) * QR_LEVEL_COUNT + nLevel;
    std::size_t nLength = g_RawDataBits[nVersion - 1] / 8 - g_EccCodewords[k];
    const std::string strSample = "https://example.com/scan?id=";
    for (; nLength > 0; --nLength) {
        std::string strText;
        for (std::size_t i = 0; i < nLength; ++i) strText += strSample[i % strSample.size()];
        if (EncodeTestSymbol({{ETestMode::Byte, strText}}, nVersion, nLevel, -1, symbol)) return true;
    }
    return false;
}

enum EMatrix { MATRIX_UNDAMAGED = 0, MATRIX_MAX_DAMAGE = 1, MATRIX_WRONG_LAYOUT = 2 };

// The matrix as handed to Decode: undamaged, with the most wrong codewords every block
// can take, or transposed (the layout of the two that Read tries which fails).
void BM_Decode(benchmark::State& state) {
    const int nVersion = static_cast<int>(state.range(0));
    const int nLevel = static_cast<int>(state.range(1));
    const auto eMatrix = static_cast<EMatrix>(state.range(2));
    CTestSymbol symbol;
    if (!MakeFullSymbol(nVersion, nLevel, symbol)) {
        state.SkipWithError("encoder failed");
        return;
    }
    if (eMatrix == MATRIX_MAX_DAMAGE) {
        std::mt19937 rng(1);
        DamageBlocks(symbol.m_vModules, nVersion, nLevel, CorrectableErrorsPerBlock(nVersion, nLevel), rng);
    }
    if (eMatrix == MATRIX_WRONG_LAYOUT) symbol.m_vModules = TransposeModules(symbol.m_vModules, symbol.m_nDimension);
    CQRCode code;
    code.m_nVersion = nVersion;
    code.m_nDimension = symbol.m_nDimension;
    code.m_pModules = std::make_unique<std::uint8_t[]>(symbol.m_vModules.size());
    for (auto _ : state) {
        // Decode removes the mask in place, so every round starts from a fresh copy.
        std::memcpy(code.m_pModules.get(), symbol.m_vModules.data(), symbol.m_vModules.size());
        const bool bDecoded = code.Decode();
        benchmark::DoNotOptimize(bDecoded);
        if (bDecoded != (eMatrix != MATRIX_WRONG_LAYOUT)) {
            state.SkipWithError("unexpected result");
            return;
        }
    }
    static const char* const s_Labels[] = {"undamaged", "max damage", "wrong layout"};
    state.SetLabel(std::string("version ") + std::to_string(nVersion) + "-" + "LMQH"[nLevel] + ", " + s_Labels[eMatrix]);
}

// One Reed-Solomon block (the first of the symbol's), undamaged or with as many
// wrong codewords as it can take.
void BM_CorrectBlock(benchmark::State& state) {
    const int nVersion = static_cast<int>(state.range(0));
    const int nLevel = static_cast<int>(state.range(1));
    const bool bDamaged = state.range(2) != 0;
    CTestSymbol symbol;
    const int nMask = 0;
    if (!EncodeTestSymbol({{ETestMode::Byte, "block"}}, nVersion, nLevel, nMask, symbol)) {
        state.SkipWithError("encoder failed");
        return;
    }
    const int N = symbol.m_nDimension;
    const std::vector<std::uint8_t> vMap = FunctionMapOf(nVersion);
    qr::ApplyMask(symbol.m_vModules.data(), vMap.data(), N, nMask);
    std::vector<std::uint8_t> vWords(g_RawDataBits[nVersion - 1] / 8, 0);
    qr::ExtractCodewords(symbol.m_vModules.data(), vMap.data(), N, vWords.data(), static_cast<int>(vWords.size()));
    std::vector<qr::CQRBlock> vBlocks;
    qr::SplitBlocks(nVersion, nLevel, vWords.data(), static_cast<int>(vWords.size()), vBlocks);
    std::vector<std::int32_t> vBlock = vBlocks[0].m_vCodewords;
    const int nEcc = vBlocks[0].m_nEccCount;
    if (bDamaged) {
        for (int i = 0; i < nEcc / 2; ++i) vBlock[static_cast<std::size_t>(i * 3 % vBlock.size())] ^= 0xA5;
    }
    for (auto _ : state) {
        std::vector<std::int32_t> vWork(vBlock);
        CRSDecoder decoder;
        decoder.Correct(vWork, nEcc);
        if (!decoder.m_bCorrected) {
            state.SkipWithError("not corrected");
            return;
        }
        benchmark::DoNotOptimize(vWork.data());
    }
    state.SetLabel(std::to_string(vBlock.size()) + " codewords, " + std::to_string(nEcc) + " ECC" + (bDamaged ? ", " + std::to_string(nEcc / 2) + " errors" : ", undamaged"));
}

}  // namespace

BENCHMARK(BM_CorrectBlock)
    ->ArgNames({"version", "level", "damaged"})
    ->ArgsProduct({{1, 40}, {0, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Decode)
    ->ArgNames({"version", "level", "matrix"})
    ->ArgsProduct({{2, 10, 40}, {1, 3}, {MATRIX_UNDAMAGED, MATRIX_MAX_DAMAGE, MATRIX_WRONG_LAYOUT}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
