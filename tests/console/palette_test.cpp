// The text palette and the fades.
#include <gtest/gtest.h>

#include "console/delay.h"
#include "console/palette.h"
#include "console_fixture.h"

namespace qx2 {
namespace {

using testing::ConsoleFixture;
using Rgb = std::array<std::uint8_t, 3>;

Rgb textColour(const Machine& machine, int colour) {
    return machine.video().dac[dacIndexTable[colour]];
}

// Snapshots of the 16 text colours at the start of every fade step (when colour 0's register
// is selected for writing), plus the final state.
struct StepRecorder {
    explicit StepRecorder(Machine& m) : machine(m) {
        machine.setPortObserver([this](std::uint16_t port, std::uint8_t value) {
            if (port == 0x3C8 && value == dacIndexTable[0]) snapshot();
        });
    }
    ~StepRecorder() { machine.setPortObserver(nullptr); }
    void snapshot() {
        std::array<Rgb, 16> colours{};
        for (int i = 0; i < 16; ++i) colours[static_cast<std::size_t>(i)] = textColour(machine, i);
        steps.push_back(colours);
    }
    Machine& machine;
    std::vector<std::array<Rgb, 16>> steps;
};

TEST(Fades, FadeInReachesThePaletteWithOneStepPerLevel) {
    ConsoleFixture pc;
    blackOut();
    StepRecorder recorder(pc.machine);
    fadeIn(textPalette);
    recorder.snapshot();
    ASSERT_EQ(recorder.steps.size(), 64u);  // 63 steps, then the end
    // steps[k] is the state after k steps.
    EXPECT_EQ(recorder.steps[54][15], (Rgb{54, 54, 54}));
    EXPECT_EQ(recorder.steps[55][15], (Rgb{55, 55, 55}));
    EXPECT_EQ(recorder.steps[63][15], (Rgb{55, 55, 55}));
    EXPECT_EQ(recorder.steps[59][10][1], 59);
    EXPECT_EQ(recorder.steps[60][10][1], 60);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(textColour(pc.machine, i),
                  (Rgb{textPalette[3 * i], textPalette[3 * i + 1], textPalette[3 * i + 2]}));
    }
}

TEST(Fades, FadeInNeverDarkensAndFadeOutEndsBlack) {
    ConsoleFixture pc;
    setTextPalette(textPalette);
    pc.machine.video().dac[dacIndexTable[2]] = {63, 63, 63};  // brighter than its target
    const auto untouched = pc.machine.video().dac[100];
    fadeIn(textPalette);
    EXPECT_EQ(textColour(pc.machine, 2), (Rgb{63, 63, 63}));

    StepRecorder recorder(pc.machine);
    fadeOut();
    recorder.snapshot();
    ASSERT_EQ(recorder.steps.size(), 64u);
    EXPECT_EQ(recorder.steps[62][2], (Rgb{1, 1, 1}));  // 63 needs every one of the 63 steps
    for (int i = 0; i < 16; ++i) EXPECT_EQ(textColour(pc.machine, i), (Rgb{0, 0, 0}));
    EXPECT_EQ(pc.machine.video().dac[100], untouched);
}

TEST(Palette, SetAndBlackOutTouchOnlyTheSixteenRegisters) {
    ConsoleFixture pc;
    const auto before = pc.machine.video().dac;
    setTextPalette(textPalette);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(textColour(pc.machine, i),
                  (Rgb{textPalette[3 * i], textPalette[3 * i + 1], textPalette[3 * i + 2]}));
    }
    EXPECT_EQ(textColour(pc.machine, 6), textColour(pc.machine, 8));  // grey, not brown
    blackOut();
    for (int r = 0; r < 256; ++r) {
        bool text = false;
        for (std::uint8_t index : dacIndexTable) text = text || index == r;
        if (text) {
            EXPECT_EQ(pc.machine.video().dac[static_cast<std::size_t>(r)], (Rgb{0, 0, 0}));
        } else {
            EXPECT_EQ(pc.machine.video().dac[static_cast<std::size_t>(r)], before[static_cast<std::size_t>(r)]) << r;
        }
    }
}

TEST(Fades, TakeAboutAsLongAsTheirPauses) {
    ConsoleFixture pc;
    const Nanoseconds start = pc.machine.now();
    fadeOut();
    const double seconds = static_cast<double>(pc.machine.now() - start) / 1e9;
    // 63 x 17 ms, plus at most a frame of waiting for the retrace each step.
    EXPECT_GT(seconds, 63 * 0.017);
    EXPECT_LT(seconds, 63 * (0.017 + 0.0145) + 0.05);
}

TEST(Delay, ReadTimerIsMonotonicAcrossTicks) {
    ConsoleFixture pc;
    TimerValue previous = readTimer();
    for (int i = 0; i < 20000; ++i) {
        pc.machine.clock().spend(7'000);
        const TimerValue now = readTimer();
        EXPECT_GE(now - previous + 0x100000u, 0x100000u - 300u) << i;  // never steps far back
        EXPECT_LT(now - previous, 0x10000u);
        previous = now;
    }
}

TEST(Delay, WaitsTheGivenTime) {
    struct Case {
        std::uint16_t milliseconds;
    };
    for (const Case c : {Case{0}, Case{1}, Case{25}, Case{200}}) {
        ConsoleFixture pc;
        const Nanoseconds start = pc.machine.now();
        delayMs(c.milliseconds);
        const double elapsedMs = static_cast<double>(pc.machine.now() - start) / 1e6;
        EXPECT_GE(elapsedMs, c.milliseconds * 0.999) << c.milliseconds;
        EXPECT_LT(elapsedMs, c.milliseconds + 0.2) << c.milliseconds;
    }
}

TEST(Delay, TickPendingAtTheWrapIsCountedOnce) {
    ConsoleFixture pc;
    // The count wraps while the tick is still waiting to be serviced (interrupts were off):
    // the sample must count that tick instead of falling back by a whole tick.
    const Nanoseconds tick = 54'925'494;
    pc.machine.clock().spend(tick - (pc.machine.now() % tick) - 2'000'000);
    const TimerValue before = readTimer();
    platform::disableInterrupts();
    pc.machine.clock().spend(2'050'000);
    const TimerValue during = readTimer();  // samples with the request pending
    EXPECT_GT(during, before);
    EXPECT_LT(during - before, 0x10000u);
    EXPECT_LE(during & 0xFFFF, 255u);
}

// Host time that moves only when the machine sleeps (the program's own steps take no time),
// each sleep ending `oversleep` late.
class SleepOnlyTime final : public HostTime {
public:
    explicit SleepOnlyTime(Nanoseconds oversleep) : oversleep_(oversleep) {}
    Nanoseconds now() const override { return now_; }
    void sleepUntil(Nanoseconds deadline) override {
        if (deadline > now_) now_ = deadline + oversleep_;
    }

private:
    Nanoseconds oversleep_;
    Nanoseconds now_ = 0;
};

Nanoseconds tickSeenAt = 0;
void noteTick(Regs&) {
    if (!tickSeenAt) tickSeenAt = Machine::current()->now();
}

// On the host's clock a pause sleeps instead of spinning on the timer, still ends on time, and
// the ticks that fall inside it run at their time, also when the host wakes late.
TEST(Delay, OnTheHostClockSleepsThroughThePause) {
    for (const Nanoseconds oversleep : {Nanoseconds{0}, Nanoseconds{300'000}}) {
        SCOPED_TRACE(::testing::Message() << "oversleep " << oversleep << " ns");
        Machine machine(Personality{}, std::make_unique<HostClock>(
                                           std::make_unique<SleepOnlyTime>(oversleep)));
        Machine::setCurrent(&machine);
        platform::enableInterrupts();
        int latches = 0;
        machine.setPortObserver([&](std::uint16_t port, std::uint8_t) {
            if (port == 0x43) ++latches;
        });
        const Nanoseconds tick = IntervalTimer::nextTickAt(0);
        machine.setInterruptVector(0x1C, platform::codeAddress(noteTick));
        tickSeenAt = 0;
        machine.clock().idleUntil(tick - 20'000'000);
        const Nanoseconds start = machine.now();
        delayMs(200);
        const double elapsedMs = static_cast<double>(machine.now() - start) / 1e6;
        EXPECT_GE(elapsedMs, 200 * 0.999);
        EXPECT_LT(elapsedMs, 200 + 0.2 + 2 * static_cast<double>(oversleep) / 1e6);
        EXPECT_LT(latches, 30);  // polled only through the last stretch
        EXPECT_GE(tickSeenAt, tick);
        EXPECT_LT(tickSeenAt, tick + 100'000 + oversleep);
        machine.setPortObserver(nullptr);
        Machine::setCurrent(nullptr);
    }
}

}  // namespace
}  // namespace qx2
