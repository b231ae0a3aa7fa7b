// Pauses and retrace waits on the virtual clock end exactly where reading the ports one by one
// would end them, whatever falls due on the way: the polls they leave out change nothing.
#include <gtest/gtest.h>

#include <vector>

#include "console/delay.h"
#include "console/retrace.h"
#include "console_fixture.h"

namespace qx2 {
namespace {

using testing::ConsoleFixture;

// When each timer tick's user hook ran; the hook takes some time of its own, as the program's
// do, so that a tick inside a wait moves the polls after it.
std::vector<Nanoseconds> hookTimes;
void tickHook(Regs&) {
    hookTimes.push_back(Machine::current()->now());
    for (int i = 0; i < 3; ++i) platform::inPort(0x61);
}

struct WaitRun {
    Nanoseconds end = 0;
    std::vector<Nanoseconds> hooks;
    std::uint32_t ticks = 0;
    bool operator==(const WaitRun&) const = default;
};

// Runs `wait` in a fresh machine `offset` after the start of a tick.
template <typename Wait>
WaitRun runWait(Adapter adapter, Nanoseconds offset, Wait wait) {
    ConsoleFixture pc(adapter);
    pc.machine.setInterruptVector(0x1C, platform::codeAddress(tickHook));
    const Nanoseconds now = pc.machine.now();
    pc.machine.clock().idleUntil(IntervalTimer::nextTickAt(now) + offset);
    hookTimes.clear();
    wait();
    return {pc.machine.now(), hookTimes, pc.machine.biosTicks()};
}

// The pause as a loop of timer reads with nothing left out.
void delayReadByRead(std::uint16_t milliseconds) {
    const TimerValue target = readTimer() + static_cast<TimerValue>(milliseconds) * 1193u;
    platform::waitingFor(static_cast<std::uint32_t>(milliseconds) * 1000u);
    while (readTimer() < target) {
    }
}

TEST(PolledWait, PausesEndWhereTimerReadsEndThem) {
    for (const int milliseconds : {1, 2, 17, 55, 56, 200, 1000}) {
        for (const Nanoseconds offset : {Nanoseconds{1'000}, Nanoseconds{30'000'000}, Nanoseconds{54'900'000}}) {
            SCOPED_TRACE(::testing::Message() << milliseconds << " ms from " << offset << " ns into a tick");
            const WaitRun expected = runWait(Adapter::vga, offset, [&] { delayReadByRead(static_cast<std::uint16_t>(milliseconds)); });
            const WaitRun run = runWait(Adapter::vga, offset, [&] { delayMs(static_cast<std::uint16_t>(milliseconds)); });
            EXPECT_EQ(run.end, expected.end);
            EXPECT_EQ(run.hooks, expected.hooks);
            EXPECT_EQ(run.ticks, expected.ticks);
        }
    }
}

TEST(PolledWait, RetraceWaitsEndWhereStatusReadsEndThem) {
    struct Case {
        Adapter adapter;
        std::uint16_t port;
    };
    for (const Case c : {Case{Adapter::vga, 0x3DA}, Case{Adapter::ega, 0x3DA}, Case{Adapter::mda, 0x3BA},
                         Case{Adapter::cga, 0x3DA}}) {
        // Offsets that start inside a retrace, just before one, and just before a tick.
        for (const Nanoseconds offset : {Nanoseconds{0}, Nanoseconds{5'000'000}, Nanoseconds{16'600'000},
                                         Nanoseconds{54'920'000}}) {
            SCOPED_TRACE(::testing::Message() << "port " << std::hex << c.port << std::dec << " from " << offset);
            const auto readByRead = [&] {
                for (int frame = 0; frame < 5; ++frame) {
                    while ((platform::inPort(c.port) & kRetraceBit) == 0) {
                    }
                    while ((platform::inPort(c.port) & kRetraceBit) != 0) {
                    }
                }
            };
            const auto waits = [&] {
                for (int frame = 0; frame < 5; ++frame) waitForRetrace(c.port);
            };
            // Far enough from a tick start that the next tick falls inside the five frames.
            const Nanoseconds start = offset + 40'000'000;
            const WaitRun expected = runWait(c.adapter, start, readByRead);
            const WaitRun run = runWait(c.adapter, start, waits);
            EXPECT_EQ(run.end, expected.end);
            EXPECT_EQ(run.hooks, expected.hooks);
            EXPECT_FALSE(run.hooks.empty());
        }
    }
}

}  // namespace
}  // namespace qx2
