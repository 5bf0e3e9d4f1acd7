// Speed of both binarizations against the floor of one pass over the frame that
// only builds its histogram. Frames come from the synthetic corpus when it is there;
// otherwise a generated frame of the same size stands in.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/ImageFile.h"
#include "recognition/Binarizer.h"
#include "tools/testsupport/Corpus.h"

namespace {

// A camera-like stand-in: a lit gradient with a blocky pattern on it.
CLuminanceImage GeneratedFrame(int nWidth, int nHeight) {
    CLuminanceImage image;
    image.m_nWidth = nWidth;
    image.m_nHeight = nHeight;
    image.m_vPixels.resize(static_cast<std::size_t>(nWidth) * nHeight);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            int nBase = 60 + (120 * x) / nWidth;
            bool bDark = ((x / 6) * 7 + (y / 6) * 3) % 5 < 2;
            image.m_vPixels[static_cast<std::size_t>(y) * nWidth + x] = static_cast<std::uint8_t>(bDark ? nBase - 50 : nBase + 50);
        }
    return image;
}

// The first corpus frame of this size, read once.
const CLuminanceImage& Frame(int nWidth, int nHeight) {
    static std::map<std::pair<int, int>, CLuminanceImage> s_frames;
    auto it = s_frames.find({nWidth, nHeight});
    if (it != s_frames.end()) return it->second;

    CLuminanceImage image = GeneratedFrame(nWidth, nHeight);
    std::string strDir = SharedDir() + "/corpus/synthetic";
    std::vector<CCorpusEntry> vEntries;
    std::string strError;
    std::string strSize = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    if (LoadManifest(strDir, vEntries, strError)) {
        for (const CCorpusEntry& entry : vEntries) {
            if (TagValue(entry.m_strTags, "frame") != strSize) continue;
            CLuminanceImage loaded;
            if (LoadLuminanceImage(strDir + "/" + entry.m_strFile, &loaded, strError) &&
                loaded.m_nWidth == nWidth && loaded.m_nHeight == nHeight) {
                image = std::move(loaded);
                break;
            }
        }
    }
    return s_frames.emplace(std::make_pair(nWidth, nHeight), std::move(image)).first->second;
}

void SetPixelCounters(benchmark::State& state, const CLuminanceImage& image) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(image.m_vPixels.size()));
}

void BM_HistogramOnly(benchmark::State& state) {
    const CLuminanceImage& image = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        float pHistogram[256] = {};
        for (std::uint8_t nPixel : image.m_vPixels) pHistogram[nPixel] += 1.0f;
        benchmark::DoNotOptimize(pHistogram);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, image);
}

// The third argument: 1 for the global method, 0 for the local one.
void BM_Binarize(benchmark::State& state) {
    const CLuminanceImage& image = Frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool bGlobal = state.range(2) != 0;
    CBinarizer binarizer;
    for (auto _ : state) {
        const std::uint8_t* pImage = binarizer.Binarize(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, bGlobal);
        benchmark::DoNotOptimize(pImage);
        benchmark::ClobberMemory();
    }
    SetPixelCounters(state, image);
}

void FrameSizes(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->Args({320, 240})->Args({640, 480});
}

void FrameSizesAndMethods(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->ArgNames({"width", "height", "global"});
    for (int nGlobal : {1, 0}) pBenchmark->Args({320, 240, nGlobal})->Args({640, 480, nGlobal});
}

}  // namespace

BENCHMARK(BM_HistogramOnly)->Apply(FrameSizes);
BENCHMARK(BM_Binarize)->Apply(FrameSizesAndMethods);

BENCHMARK_MAIN();
