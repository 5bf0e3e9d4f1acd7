// Speed of the QR reader on camera-sized frames, with a symbol and without one,
// beside zxing-cpp's ReadBarcodes (QR only, its other options at their defaults)
// on the very same frames in the same run. zxing-cpp is a benchmark peer only and
// is never linked into the product.
//
// Frames come from the synthetic corpus: every frame of the size from the QR sets
// ("with a symbol") or from the negatives ("without"). Each iteration reads the
// next frame of the group, so a figure is the mean over the group. After the run
// the ratio zxing-cpp / ours is printed for each group, and the cost of the whole
// per-frame scan and of the global binarization in histogram passes of the same
// frames: the least any per-frame work costs.

#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/PeerRatio.h"
#include "platform/image/ImageFile.h"
#include "qr/QRCode.h"
#include "recognition/Binarizer.h"
#include "recognition/FrameScanner.h"
#include "tools/testsupport/Corpus.h"

namespace {

struct CBenchFrame {
    CLuminanceImage m_image;
    std::vector<std::uint8_t> m_vBinary;  // the global binarization, made once
};

using CFrameGroup = std::vector<CBenchFrame>;

const CFrameGroup& Frames(int nWidth, int nHeight, bool bWithSymbol) {
    static std::map<std::string, CFrameGroup> s_groups;
    std::string strSize = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    std::string strKey = strSize + (bWithSymbol ? "+" : "-");
    auto it = s_groups.find(strKey);
    if (it != s_groups.end()) return it->second;

    CFrameGroup group;
    std::string strDir = SharedDir() + "/corpus/synthetic";
    std::vector<CCorpusEntry> vEntries;
    std::string strError;
    if (LoadManifest(strDir, vEntries, strError)) {
        CBinarizer binarizer;
        for (const CCorpusEntry& entry : vEntries) {
            bool bQR = entry.m_strSymbology == "qr";
            if ((bWithSymbol ? !bQR : entry.m_strSymbology != "none") || TagValue(entry.m_strTags, "frame") != strSize)
                continue;
            CBenchFrame frame;
            if (!LoadLuminanceImage(strDir + "/" + entry.m_strFile, &frame.m_image, strError)) continue;
            const std::uint8_t* pBinary =
                binarizer.Binarize(frame.m_image.m_vPixels.data(), nWidth, nHeight, true);
            if (pBinary == nullptr) continue;
            frame.m_vBinary.assign(pBinary, pBinary + frame.m_image.m_vPixels.size());
            group.push_back(std::move(frame));
        }
    }
    return s_groups.emplace(strKey, std::move(group)).first->second;
}

template <typename FRead>
void RunOverGroup(benchmark::State& state, FRead read) {
    const CFrameGroup& group = Frames(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                      state.range(2) != 0);
    if (group.empty()) {
        state.SkipWithError("no corpus frames of this size");
        return;
    }
    std::size_t nNext = 0;
    std::int64_t nFound = 0;
    for (auto _ : state) {
        const CBenchFrame& frame = group[nNext];
        nNext = (nNext + 1) % group.size();
        bool bFound = read(frame);
        benchmark::DoNotOptimize(bFound);
        nFound += bFound;
    }
    state.counters["found"] = benchmark::Counter(static_cast<double>(nFound) / static_cast<double>(state.iterations()));
    state.counters["frames"] = static_cast<double>(group.size());
}

void BM_QRRead(benchmark::State& state) {
    CQRCode reader;
    RunOverGroup(state, [&](const CBenchFrame& frame) {
        return reader.Read(frame.m_image.m_vPixels.data(), frame.m_vBinary.data(), frame.m_image.m_nWidth,
                           frame.m_image.m_nHeight);
    });
}

void BM_FrameScan(benchmark::State& state) {
    CFrameScanner scanner;
    RunOverGroup(state, [&](const CBenchFrame& frame) {
        CScanResult result;
        return scanner.Scan(frame.m_image.m_vPixels.data(), frame.m_image.m_nWidth, frame.m_image.m_nHeight, result);
    });
}

// The floor of any per-frame work: one pass over the frame that only builds its
// histogram, as the global binarization's first pass does.
void BM_HistogramPass(benchmark::State& state) {
    RunOverGroup(state, [&](const CBenchFrame& frame) {
        float fHistogram[256];
        CountLevels(frame.m_image.m_vPixels.data(), frame.m_image.m_vPixels.size(), fHistogram);
        benchmark::DoNotOptimize(fHistogram);
        return false;
    });
}

// The global binarization alone, the first step of every frame's scan.
void BM_BinarizeGlobal(benchmark::State& state) {
    CBinarizer binarizer;
    RunOverGroup(state, [&](const CBenchFrame& frame) {
        const std::uint8_t* pBinary =
            binarizer.Binarize(frame.m_image.m_vPixels.data(), frame.m_image.m_nWidth, frame.m_image.m_nHeight, true);
        benchmark::DoNotOptimize(pBinary);
        return false;
    });
}

void BM_ZXingReadBarcodes(benchmark::State& state) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    RunOverGroup(state, [&](const CBenchFrame& frame) {
        ZXing::ImageView view(frame.m_image.m_vPixels.data(), frame.m_image.m_nWidth, frame.m_image.m_nHeight,
                              ZXing::ImageFormat::Lum);
        return !ZXing::ReadBarcodes(view, hints).empty();
    });
}

void FrameArgs(benchmark::internal::Benchmark* pBench) {
    pBench->ArgNames({"width", "height", "symbol"});
    for (int nSymbol : {1, 0}) {
        pBench->Args({320, 240, nSymbol});
        pBench->Args({640, 480, nSymbol});
    }
    pBench->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_QRRead)->Apply(FrameArgs);
BENCHMARK(BM_FrameScan)->Apply(FrameArgs);
BENCHMARK(BM_HistogramPass)->Apply(FrameArgs);
BENCHMARK(BM_BinarizeGlobal)->Apply(FrameArgs);
BENCHMARK(BM_ZXingReadBarcodes)->Apply(FrameArgs);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CPeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("BM_ZXingReadBarcodes", {"BM_QRRead", "BM_FrameScan"});
    // What a frame's scan costs against the least any pass over the frame costs
    // (above 1: so many histogram passes).
    reporter.PrintRatios("BM_FrameScan", {"BM_HistogramPass"}, "Cost in histogram passes of the same frames");
    reporter.PrintRatios("BM_BinarizeGlobal", {"BM_HistogramPass"}, "");
    benchmark::Shutdown();
    return 0;
}
