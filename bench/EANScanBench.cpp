// Speed of one EAN scan of a frame, with and without a barcode in it, beside
// zxing-cpp reading EAN-13 / UPC-A from the same frames in the same run. The closing
// table gives zxing-cpp's time over ours for each frame.
//
// Frames with a barcode come from the synthetic corpus: code:1 is the first frame of
// the size that both readers decode, code:2 every easy frame of the size that both
// decode, read in turn, so that its figure is the mean over them (the peer stops at
// the first row that reads, which makes one frame say little about the others).
// Frames without one are corpus negatives, or a generated texture when the corpus
// is not there.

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

// The corpus frames of the size in the set that fits (both readers decode a code
// frame; a negative is taken as it is), read once: all of them, or only the first.
const std::vector<CLuminanceImage>& Frames(int nWidth, int nHeight, bool bWithCode, bool bAll) {
    static std::map<std::string, std::vector<CLuminanceImage>> s_frames;
    const std::string strSize = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    const std::string strKey = strSize + (bWithCode ? "+" : "-") + (bAll ? "*" : "1");
    auto it = s_frames.find(strKey);
    if (it != s_frames.end()) return it->second;

    std::vector<CLuminanceImage> vChosen;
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
            vChosen.push_back(std::move(loaded));
            if (!bAll) break;
        }
    }
    if (vChosen.empty()) vChosen.push_back(DrawnFrame(nWidth, nHeight, bWithCode));
    return s_frames.emplace(strKey, std::move(vChosen)).first->second;
}

// The frames of a run: code 0 a negative, 1 the first code frame, 2 all of them.
const std::vector<CLuminanceImage>& FramesOf(const benchmark::State& state) {
    return Frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0,
                  state.range(2) == 2);
}

// Reads the frames in turn, one per iteration; "read" counts the share that read.
template <typename FRead>
void RunOverFrames(benchmark::State& state, FRead read) {
    const std::vector<CLuminanceImage>& vFrames = FramesOf(state);
    std::size_t nNext = 0;
    long long nRead = 0;
    long long nDone = 0;
    for (auto _ : state) {
        const bool bRead = read(vFrames[nNext]);
        benchmark::DoNotOptimize(bRead);
        nRead += bRead ? 1 : 0;
        ++nDone;
        nNext = (nNext + 1) % vFrames.size();
    }
    state.counters["read"] = nDone > 0 ? static_cast<double>(nRead) / static_cast<double>(nDone) : 0.0;
    state.counters["frames"] = static_cast<double>(vFrames.size());
}

void BM_Ours(benchmark::State& state) {
    CDecoderEAN decoder;
    decoder.SetRepeatGate(false);
    RunOverFrames(state, [&](const CLuminanceImage& image) {
        return decoder.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight);
    });
}

void BM_ZXing(benchmark::State& state) {
    const ZXing::DecodeHints hints = EANHints();
    RunOverFrames(state, [&](const CLuminanceImage& image) {
        const ZXing::ImageView view(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, ZXing::ImageFormat::Lum);
        return ZXing::ReadBarcode(view, hints).isValid();
    });
}

void Frames(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->ArgNames({"w", "h", "code"});
    for (int nCode : {1, 2, 0}) {
        pBenchmark->Args({320, 240, nCode});
        pBenchmark->Args({640, 480, nCode});
    }
    pBenchmark->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Ours)->Apply(Frames);
BENCHMARK(BM_ZXing)->Apply(Frames);

}  // namespace

int main(int argc, char** argv) { return RunWithPeerRatios(argc, argv, "BM_ZXing", {"BM_Ours"}); }
