// How fast the monitor picture is made, against filling the same picture directly.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/machine.h"
#include "platform/scanout.h"

namespace {

// Built on the first call and then shared by every benchmark that asks for it, so the text written
// here is the same for all of them and filling it is paid for once. The reference stays valid
// until the program exits.
qx2::Machine& textMachine() {
    static auto machine = [] {
        auto m = std::make_unique<qx2::Machine>(qx2::Personality{}, std::make_unique<qx2::VirtualClock>());
        for (std::uint32_t i = 0; i < 2000; ++i) {
            // One 80x25 screen of two-byte cells: the low byte is the character, the high byte the
            // attribute. For i = 300 the character is 2100 & 0xFF = 0x34 and the attribute 300 &
            // 0xFF = 0x2C, so 0x2C34 goes to 0xB8258. Neighbouring cells therefore differ in both.
            m->writeWord(0xB8000 + i * 2, static_cast<std::uint16_t>(((i * 7) & 0xFF) | ((i & 0xFF) << 8)));
        }
        return m;
    }();
    return *machine;
}

// The baseline: writing every pixel of a 720x400 picture once.
void BM_FillPicture(benchmark::State& state) {
    qx2::Picture picture;
    picture.width = 720;
    picture.height = 400;
    picture.pixels.resize(720 * 400);
    std::uint32_t colour = 0;
    for (auto _ : state) {
        for (auto& p : picture.pixels) p = colour;
        ++colour;
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    // kIsRate divides the count by the measured time: 500 passes in 2 seconds show as 250.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillPicture);

void BM_ScanOutVgaText(benchmark::State& state) {
    qx2::Machine& machine = textMachine();
    qx2::Picture picture;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        // The frame number rises by one a pass, as on a running display, while the same picture
        // object is drawn into again.
        qx2::scanOut(machine.video(), false, frame++, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanOutVgaText);

// The two halves of BM_ScanOutVgaText: decoding the frame, and drawing a decoded frame.
void BM_DecodeVgaText(benchmark::State& state) {
    qx2::Machine& machine = textMachine();
    qx2::DisplayFrame frame;
    std::uint64_t refresh = 0;
    for (auto _ : state) {
        // Takes the same machine and a rising number just as BM_ScanOutVgaText does, so the two
        // timings can be set side by side.
        qx2::decodeDisplay(machine.video(), false, refresh++, frame);
        benchmark::DoNotOptimize(frame.cells.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeVgaText);

void BM_DrawDecodedVgaText(benchmark::State& state) {
    // Decoded once, ahead of the loop, so that only the drawing is timed.
    const qx2::DisplayFrame frame = qx2::decodeDisplay(textMachine().video(), false, 0);
    qx2::Picture picture;
    for (auto _ : state) {
        qx2::scanOut(frame, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawDecodedVgaText);

}  // namespace
