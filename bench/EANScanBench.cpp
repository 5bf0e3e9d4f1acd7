// Speed of one EAN scan of a frame, with and without a barcode in it, beside
// zxing-cpp reading EAN-13 / UPC-A from the same frames in the same run. The closing
// table gives zxing-cpp's time over ours for each frame.
//
// Frames with a barcode come from the synthetic corpus (the first frame of the size
// that both readers decode); frames without one are corpus negatives, or a
// generated texture when the corpus is not there.

#include <benchmark/benchmark.h>

#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ean/DecoderEAN.h"
#include "bench/PeerRatio.h"
#include "platform/image/ImageFile.h"
#include "tools/testsupport/Corpus.h"
#include "tools/testsupport/EANRender.h"

namespace {

ZXing::DecodeHints EANHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::UPCA);
    return hints;
}

bool OursReads(const CLuminanceImage& image) {
    CDecoderEAN decoder;
    decoder.SetRepeatGate(false);
    return decoder.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight);
}

bool PeerReads(const CLuminanceImage& image) {
    ZXing::ImageView view(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, ZXing::ImageFormat::Lum);
    return ZXing::ReadBarcode(view, EANHints()).isValid();
}

// A frame drawn here, used when the corpus is missing.
CLuminanceImage DrawnFrame(int nWidth, int nHeight, bool bWithCode) {
    CEANRenderOptions options;
    options.m_nWidth = nWidth;
    options.m_nHeight = nHeight;
    options.m_fModule = nWidth / 160.0f;
    options.m_fBarHeight = 20.0f * options.m_fModule;
    CLuminanceImage image;
    image.m_nWidth = nWidth;
    image.m_nHeight = nHeight;
    image.m_vPixels = RenderEAN(bWithCode ? EANModules("5901234123457") : std::string(95, '0'), options);
    return image;
}

// The first corpus frame of the size in the set that fits (both readers decode a
// code frame; a negative is taken as it is), read once.
const CLuminanceImage& Frame(int nWidth, int nHeight, bool bWithCode) {
    static std::map<std::string, CLuminanceImage> s_frames;
    const std::string strSize = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    const std::string strKey = strSize + (bWithCode ? "+" : "-");
    auto it = s_frames.find(strKey);
    if (it != s_frames.end()) return it->second;

    CLuminanceImage chosen = DrawnFrame(nWidth, nHeight, bWithCode);
    const std::string strDir = SharedDir() + "/corpus/synthetic";
    std::vector<CCorpusEntry> vEntries;
    std::string strError;
    if (LoadManifest(strDir, vEntries, strError)) {
        for (const CCorpusEntry& entry : vEntries) {
            if (entry.m_strSet != (bWithCode ? "ean-easy" : "negatives")) continue;
            CLuminanceImage loaded;
            if (!LoadLuminanceImage(strDir + "/" + entry.m_strFile, &loaded, strError)) continue;
            if (loaded.m_nWidth != nWidth || loaded.m_nHeight != nHeight) continue;
            if (bWithCode && !(OursReads(loaded) && PeerReads(loaded))) continue;
            chosen = std::move(loaded);
            break;
        }
    }
    return s_frames.emplace(strKey, std::move(chosen)).first->second;
}

void BM_Ours(benchmark::State& state) {
    const CLuminanceImage& image = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         state.range(2) != 0);
    CDecoderEAN decoder;
    decoder.SetRepeatGate(false);
    bool bRead = false;
    for (auto _ : state) {
        bRead = decoder.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight);
        benchmark::DoNotOptimize(bRead);
    }
    state.counters["read"] = bRead ? 1 : 0;
}

void BM_ZXing(benchmark::State& state) {
    const CLuminanceImage& image = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         state.range(2) != 0);
    const ZXing::DecodeHints hints = EANHints();
    const ZXing::ImageView view(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, ZXing::ImageFormat::Lum);
    bool bRead = false;
    for (auto _ : state) {
        bRead = ZXing::ReadBarcode(view, hints).isValid();
        benchmark::DoNotOptimize(bRead);
    }
    state.counters["read"] = bRead ? 1 : 0;
}

void Frames(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->ArgNames({"w", "h", "code"});
    for (int nCode : {1, 0}) {
        pBenchmark->Args({320, 240, nCode});
        pBenchmark->Args({640, 480, nCode});
    }
    pBenchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Ours)->Apply(Frames);
BENCHMARK(BM_ZXing)->Apply(Frames);

}  // namespace

int main(int argc, char** argv) { return RunWithPeerRatios(argc, argv, "BM_ZXing", {"BM_Ours"}); }
