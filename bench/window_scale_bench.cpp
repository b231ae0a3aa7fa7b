// Scaling one whole text picture (720x400) into a window's picture area of 1067x800, smooth and
// sharp, against filling the same area directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frontends/common/picture_scale.h"

namespace {

// 1067 to 800 is 4:3 to the nearest pixel, so the 720x400 picture is stretched by a different,
// uneven factor each way.
constexpr int kAreaWidth = 1067;
constexpr int kAreaHeight = 800;

qx2::Picture textPicture() {
    qx2::Picture picture;
    picture.width = 720;
    picture.height = 400;
    picture.pixels.resize(720 * 400);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // Scatters the index over 24-bit colours, so neighbouring pixels differ and there are no
        // flat runs: i = 1 gives 0x9E3779 and i = 2 gives 0x3C6EF3. The result is the same on
        // every run.
        picture.pixels[i] = static_cast<std::uint32_t>((i * 2654435761u) >> 8) & 0xFFFFFF;
    }
    return picture;
}

void BM_FillArea(benchmark::State& state) {
    std::vector<std::uint32_t> area(static_cast<std::size_t>(kAreaWidth) * kAreaHeight);
    std::uint32_t colour = 0;
    for (auto _ : state) {
        for (auto& p : area) p = colour;
        ++colour;
        benchmark::DoNotOptimize(area.data());
    }
}
BENCHMARK(BM_FillArea)->Unit(benchmark::kMicrosecond);

// The body shared by the scaling benchmarks; a caller that names no kernels gets those
// fastestKernels() picks.
void scale(benchmark::State& state, qx2::ScaleMode mode,
           const qx2::scale::Kernels& kernels = qx2::scale::fastestKernels()) {
    const qx2::Picture picture = textPicture();
    std::vector<std::uint32_t> area(static_cast<std::size_t>(kAreaWidth) * kAreaHeight);
    qx2::PictureScaler scaler(kernels);
    // Sizes and mode stay fixed for the whole run, so the scaler is configured once, outside the
    // timing, and the loop measures draw alone.
    scaler.configure(picture.width, picture.height, kAreaWidth, kAreaHeight, mode);
    for (auto _ : state) {
        scaler.draw(picture, {0, kAreaHeight}, area.data(), kAreaWidth);
        benchmark::DoNotOptimize(area.data());
    }
}

void BM_ScaleSmooth(benchmark::State& state) { scale(state, qx2::ScaleMode::smooth); }
void BM_ScaleSharp(benchmark::State& state) { scale(state, qx2::ScaleMode::sharp); }
BENCHMARK(BM_ScaleSmooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleSharp)->Unit(benchmark::kMicrosecond);

// The loops a processor without vector loops runs (and the web page, in WebAssembly).
void BM_ScaleSmoothPortable(benchmark::State& state) {
    // Differs from BM_ScaleSmooth only in the kernels passed, so the gap between the two results
    // is down to them.
    scale(state, qx2::ScaleMode::smooth, qx2::scale::portableKernels());
}
BENCHMARK(BM_ScaleSmoothPortable)->Unit(benchmark::kMicrosecond);

}  // namespace
