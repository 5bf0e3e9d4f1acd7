// The motion filter's work on one frame (the block grid and the search over
// 49 displacements) beside a plain copy of the same frame, at the sizes a
// phone camera gives. The ratio of the two is what counts: the filter runs on
// every frame of the stream, so it should cost a few copies at most.

#include <benchmark/benchmark.h>

#include "kinemeter/MotionEstimator.h"
#include "platform/camera/PixelFormats.h"
#include "platform/camera/SyntheticScene.h"

#include <cstring>
#include <vector>

namespace {

// Two frames of the synthetic scene a few frames apart while it slides, so the
// search finds real motion.
std::vector<std::vector<std::uint8_t>> SlidingFrames(int nWidth, int nHeight) {
    CPicture picture;
    picture.Resize(nWidth, nHeight);
    std::vector<std::vector<std::uint8_t>> vFrames;
    for (double t : {CSyntheticScene::kLeadInMs + 600.0, CSyntheticScene::kLeadInMs + 670.0}) {
        CSyntheticScene::Render(t, 1, picture);
        std::vector<std::uint8_t> frame(FrameRowBytes(EPixelFormat::Rgb565, nWidth) * nHeight);
        WritePictureFrame(picture, EPixelFormat::Rgb565, frame.data());
        vFrames.push_back(std::move(frame));
    }
    return vFrames;
}

void BM_MotionFilter(benchmark::State& state) {
    const int nWidth = static_cast<int>(state.range(0)), nHeight = static_cast<int>(state.range(1));
    std::vector<std::vector<std::uint8_t>> vFrames = SlidingFrames(nWidth, nHeight);
    CMotionEstimator motion;
    motion.SetFrameSize(nWidth, nHeight);
    std::size_t n = 0;
    for (auto _ : state) {
        motion.ComputeGrid(vFrames[n++ % 2].data());
        benchmark::DoNotOptimize(motion.EstimateMotion());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * vFrames[0].size());
}

void BM_FrameCopy(benchmark::State& state) {
    const int nWidth = static_cast<int>(state.range(0)), nHeight = static_cast<int>(state.range(1));
    std::vector<std::vector<std::uint8_t>> vFrames = SlidingFrames(nWidth, nHeight);
    std::vector<std::uint8_t> copy(vFrames[0].size());
    std::size_t n = 0;
    for (auto _ : state) {
        std::memcpy(copy.data(), vFrames[n++ % 2].data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * copy.size());
}

void CameraSizes(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->Args({176, 144})->Args({320, 240})->Args({640, 480});
}

BENCHMARK(BM_MotionFilter)->Apply(CameraSizes);
BENCHMARK(BM_FrameCopy)->Apply(CameraSizes);

}  // namespace

BENCHMARK_MAIN();
