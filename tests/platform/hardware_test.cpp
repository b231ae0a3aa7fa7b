// Ports of the video adapter, the interval timer and the interrupt controller.
#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

TEST(AttributeController, FlipFlopAlternatesAndStatusReadResetsIt) {
    MachineFixture pc;
    platform::inPort(0x3DA);
    platform::outPort(0x3C0, 0x33);  // index 13h with the display kept on
    platform::outPort(0x3C0, 0x05);  // data
    EXPECT_EQ(pc.machine.video().attribute[0x13], 0x05);
    platform::outPort(0x3C0, 0x30);  // index 10h
    platform::inPort(0x3DA);         // back to the index state
    platform::outPort(0x3C0, 0x21);  // index 01h, not data for 10h
    platform::outPort(0x3C0, 0x3F);
    EXPECT_EQ(pc.machine.video().attribute[0x01], 0x3F);
    EXPECT_EQ(pc.machine.video().attribute[0x10], 0x0C);
    EXPECT_EQ(platform::inPort(0x3C1), 0x3F);
}

TEST(Dac, IndexAdvancesAfterEveryThirdByte) {
    MachineFixture pc;
    platform::outPort(0x3C8, 10);
    for (int v : {1, 2, 3, 4, 5, 0x7F}) platform::outPort(0x3C9, static_cast<std::uint8_t>(v));
    EXPECT_EQ(pc.machine.video().dac[10], (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(pc.machine.video().dac[11], (std::array<std::uint8_t, 3>{4, 5, 0x3F}));  // 6 bits
    platform::outPort(0x3C7, 10);
    std::uint8_t read[6];
    for (auto& v : read) v = platform::inPort(0x3C9);
    EXPECT_EQ(read[3], 4);
    EXPECT_EQ(read[5], 0x3F);
}

TEST(Dac, EgaHasNone) {
    MachineFixture pc(Adapter::ega);
    platform::outPort(0x3C8, 0);
    platform::outPort(0x3C9, 5);
    EXPECT_EQ(platform::inPort(0x3C9), 0xFF);
}

TEST(InputStatus, RetraceBitFollowsTheRefresh) {
    struct Case {
        Adapter adapter;
        double hertz;
    };
    for (const Case c : {Case{Adapter::vga, 70.087}, Case{Adapter::ega, 60.0}}) {
        MachineFixture pc(c.adapter);
        SCOPED_TRACE(adapterName(c.adapter));
        // Count retrace starts and time in retrace over one second.
        int starts = 0;
        Nanoseconds inRetrace = 0;
        bool previous = false;
        const Nanoseconds start = pc.machine.now();
        Nanoseconds last = start;
        while (pc.machine.now() - start < 1'000'000'000) {
            pc.machine.clock().spend(10'000);
            const bool retrace = (platform::inPort(0x3DA) & 0x08) != 0;
            if (retrace && !previous) ++starts;
            if (retrace) inRetrace += pc.machine.now() - last;
            last = pc.machine.now();
            previous = retrace;
        }
        EXPECT_NEAR(starts, c.hertz, 1.5);
        // Vertical sync lasts about two lines a frame, far less than the blanking.
        EXPECT_LT(static_cast<double>(inRetrace) / 1e9, 0.01);
        EXPECT_GT(inRetrace, Nanoseconds{0});
    }
}

TEST(IntervalTimer, LatchedCountFallsOncePerTick) {
    MachineFixture pc;
    auto latch = [] {
        platform::outPort(0x43, 0x00);
        const std::uint8_t low = platform::inPort(0x40);
        const std::uint8_t high = platform::inPort(0x40);
        return makeWord(high, low);
    };
    const std::uint16_t a = latch();
    pc.machine.clock().spend(1'000'000);  // 1 ms is 1193 input clocks
    const std::uint16_t b = latch();
    const int fallen = (a - b + 65536) % 65536;
    EXPECT_NEAR(fallen, 1193 + 3, 8);
}

TEST(InterruptController, PendingTickShowsInTheRequestRegisterUntilInterruptsAreOn) {
    MachineFixture pc;
    const std::uint32_t ticksBefore = pc.machine.biosTicks();
    platform::disableInterrupts();
    pc.machine.clock().spend(60'000'000);  // more than one tick
    platform::outPort(0x20, 0x0A);
    EXPECT_EQ(platform::inPort(0x20) & 0x01, 1);
    EXPECT_EQ(pc.machine.biosTicks(), ticksBefore);  // not delivered while masked by CLI
    platform::enableInterrupts();
    EXPECT_EQ(pc.machine.biosTicks(), ticksBefore + 1);  // the ticks that piled up count once
    platform::outPort(0x20, 0x0A);
    EXPECT_EQ(platform::inPort(0x20) & 0x01, 0);
    // The mask register masks the line too.
    platform::outPort(0x21, 0xFF);
    pc.machine.clock().spend(60'000'000);
    platform::inPort(0x21);
    EXPECT_EQ(pc.machine.biosTicks(), ticksBefore + 1);
    platform::outPort(0x21, 0x00);
    EXPECT_EQ(pc.machine.biosTicks(), ticksBefore + 2);
}

TEST(TimerVector, HookSeesEveryTickAndChainsToTheBios) {
    MachineFixture pc;
    static int hookCalls = 0;
    static FarPtr kept;
    hookCalls = 0;
    Regs get;
    get.ax = 0x3508;
    platform::interrupt(0x21, get);
    kept = FarPtr{get.bx, get.es};
    const FarPtr hook = platform::codeAddress([](Regs&) {
        ++hookCalls;
        platform::callInterruptHandler(kept);
    });
    Regs set;
    set.ax = 0x2508;
    set.ds = hook.segment;
    set.dx = hook.offset;
    platform::interrupt(0x21, set);
    const std::uint32_t before = pc.machine.biosTicks();
    pc.machine.idleUntil(pc.machine.now() + 1'000'000'000);
    EXPECT_NEAR(hookCalls, 18, 1);
    EXPECT_EQ(pc.machine.biosTicks() - before, static_cast<std::uint32_t>(hookCalls));
}

TEST(Keyboard, BufferHoldsFifteenKeysAndCtrlBreakEmptiesIt) {
    MachineFixture pc;
    for (int i = 0; i < 20; ++i) pc.machine.pressKey(0x1E, 'a');
    int read = 0;
    while (!pc.machine.keyboardBufferEmpty()) {
        Regs r;
        r.ax = 0x0000;
        platform::interrupt(0x16, r);
        EXPECT_EQ(r.ax, 0x1E61);
        ++read;
    }
    EXPECT_EQ(read, 15);
    pc.machine.pressKey(0x1E, 'a');
    pc.machine.pressCtrlBreak();
    EXPECT_TRUE(pc.machine.bdaByte(bda::kBreakFlag) & 0x80);
    Regs r;
    r.ax = 0x0100;
    platform::interrupt(0x16, r);
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.ax, 0x0000);
}

TEST(Console, ExtendedKeysArriveAsZeroThenScanCode) {
    MachineFixture pc;
    pc.machine.pressKey(0x48, 0x00);
    pc.machine.pressKey(0x1C, 0x0D);
    EXPECT_TRUE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 0);
    EXPECT_EQ(platform::readKey(), 0x48);
    EXPECT_EQ(platform::readKey(), 0x0D);
    EXPECT_FALSE(platform::keyWaiting());
}

TEST(Console, CtrlCAndCtrlBreakRaiseTheBreakOnce) {
    MachineFixture pc;
    static int breaks = 0;
    breaks = 0;
    platform::setBreakHandler([] {
        ++breaks;
        platform::ignoreBreak();
    });
    pc.machine.pressKey(0x2E, 0x03);
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(breaks, 1);
    pc.machine.pressCtrlBreak();
    platform::keyWaiting();
    EXPECT_EQ(breaks, 1);  // ignored from now on
}

TEST(Desqview, PresenceTestAnswersOnlyUnderDesqview) {
    for (bool present : {false, true}) {
        Personality p;
        p.desqview = present;
        testing::SessionMachine pc(p);
        Regs r;
        r.ax = 0x2B01;
        r.cx = 0x4445;
        r.dx = 0x5351;
        platform::interrupt(0x21, r);
        EXPECT_EQ(r.al() != 0xFF, present);
    }
}

}  // namespace
}  // namespace qx2

namespace qx2 {
namespace {

// Host time that moves only when the test says: each poll takes its time, and a sleep ends a
// given amount late, as on a loaded host.
class SteppedHostTime final : public HostTime {
public:
    explicit SteppedHostTime(Nanoseconds oversleep) : oversleep_(oversleep) {}
    Nanoseconds now() const override { return now_; }
    void sleepUntil(Nanoseconds deadline) override {
        if (deadline <= now_) return;
        slept_ += deadline - now_;
        ++sleeps_;
        now_ = deadline + oversleep_;
    }
    void pass(Nanoseconds duration) { now_ += duration; }
    Nanoseconds slept() const { return slept_; }
    int sleeps() const { return sleeps_; }

private:
    Nanoseconds oversleep_;
    Nanoseconds now_ = 0;
    Nanoseconds slept_ = 0;
    int sleeps_ = 0;
};

TEST(HostClock, CostsAddUpAndAreSleptOnceWorthASleep) {
    // A program calling a service over and over (a key test, a character through DOS): the
    // costs are the time that passes, but the host is not woken for each one.
    struct Case {
        const char* what;
        Nanoseconds hostTimeEach;  // time the host itself takes around each call
        Nanoseconds cost;          // what each call costs
        int calls;
        int mostSleeps;
    };
    // Back to back, a sleep comes once the calls owe at least the least wake margin (0.1 ms).
    for (const Case c : {Case{"service calls back to back", 0, 20'000, 1000, 250},
                         Case{"service calls the host's own time covers", 1'000'000, 20'000, 100, 0},
                         Case{"a long busy loop", 0, 10'000'000, 1, 1}}) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<SteppedHostTime>(0);
        SteppedHostTime& time = *owned;
        HostClock clock(std::move(owned));
        for (int i = 0; i < c.calls; ++i) {
            time.pass(c.hostTimeEach);
            clock.spend(c.cost);
        }
        const Nanoseconds costs = static_cast<Nanoseconds>(c.calls) * c.cost;
        const Nanoseconds hostTime = static_cast<Nanoseconds>(c.calls) * c.hostTimeEach;
        EXPECT_LE(time.sleeps(), c.mostSleeps);
        if (hostTime == 0) {
            // Nothing is lost but what is still owed, less than a wake margin.
            EXPECT_LE(clock.now(), costs);
            EXPECT_GE(clock.now() + clock.wakeMargin(), costs);
        } else {
            EXPECT_EQ(clock.now(), hostTime);
        }
    }
}

TEST(InputStatus, PollingOnTheHostClockSeesEveryRetrace) {
    // With the host's clock the machine sleeps between polls of a waiting program; it must still
    // wake in time for each 64-microsecond sync pulse, also when the host wakes it late.
    struct Case {
        Nanoseconds poll;       // host time one pass of the program's loop takes
        Nanoseconds oversleep;  // how late each sleep ends
    };
    for (const Case c : {Case{2'000, 0}, Case{2'000, 1'500'000}, Case{10'000, 1'000'000}}) {
        SCOPED_TRACE(::testing::Message() << "poll " << c.poll << " ns, oversleep " << c.oversleep << " ns");
        auto owned = std::make_unique<SteppedHostTime>(c.oversleep);
        SteppedHostTime& time = *owned;
        Machine machine(Personality{}, std::make_unique<HostClock>(std::move(owned)));
        constexpr Nanoseconds kSpan = 300'000'000;
        int starts = 0;
        {
            ProgramSession session(machine);
            bool previous = false;
            while (machine.now() < kSpan) {
                const bool retrace = (platform::inPort(0x3DA) & 0x08) != 0;
                if (retrace && !previous) ++starts;
                previous = retrace;
                time.pass(c.poll);
            }
        }
        // Every retrace that began within the span, counted from the adapter's timing.
        const VideoTiming& timing = machine.video().timing();
        const Nanoseconds firstStart = static_cast<Nanoseconds>(timing.retraceStartLine) * timing.line;
        const auto expected = static_cast<int>((kSpan - firstStart) / timing.frame + 1);
        EXPECT_EQ(starts, expected);
        // Waiting is sleeping, not spinning.
        EXPECT_GT(time.slept(), kSpan * 3 / 4);
    }
}

// A host that looks at the monitor just after each vertical retrace, as the window does, and
// notes the colour DAC entry 0 has then.
class RefreshWatcher final : public Host {
public:
    void inputIdle(Machine&, bool) override {}
    void deadlineReached(Machine& machine) override {
        seen.push_back(machine.video().dac[0][0]);
        scheduleNext(machine);
    }
    void scheduleNext(Machine& machine) {
        const VideoTiming& timing = machine.video().timing();
        const Nanoseconds end = static_cast<Nanoseconds>(timing.retraceEndLine) * timing.line;
        const Nanoseconds now = machine.now();
        Nanoseconds next = now - now % timing.frame + end;
        if (next <= now) next += timing.frame;
        machine.setHostDeadline(next);
    }
    std::vector<std::uint8_t> seen;
};

TEST(InputStatus, RetraceWaitOnTheHostClockSleepsToTheRetraceAndEndsWithIt) {
    // A program waiting for each retrace and setting a colour then (a fade): on the host's
    // clock the wait is a sleep, it ends at the retrace it waited for however late the host
    // wakes (past the 64-microsecond pulse too), and the refresh that follows shows the colour
    // set on seeing it.
    for (const Nanoseconds oversleep : {Nanoseconds{0}, Nanoseconds{20'000}, Nanoseconds{200'000},
                                        Nanoseconds{1'500'000}}) {
        SCOPED_TRACE(::testing::Message() << "oversleep " << oversleep << " ns");
        auto owned = std::make_unique<SteppedHostTime>(oversleep);
        SteppedHostTime& time = *owned;
        Machine machine(Personality{}, std::make_unique<HostClock>(std::move(owned)));
        RefreshWatcher host;
        machine.setHost(&host);
        const VideoTiming& timing = machine.video().timing();
        const Nanoseconds firstStart = static_cast<Nanoseconds>(timing.retraceStartLine) * timing.line;
        constexpr int kSteps = 40;
        std::vector<Nanoseconds> ends;
        {
            ProgramSession session(machine);
            host.scheduleNext(machine);
            for (int step = 1; step <= kSteps; ++step) {
                platform::pollRetrace(0x3DA, true);
                ends.push_back(machine.now());
                platform::outPort(0x3C8, 0);
                for (int c = 0; c < 3; ++c) platform::outPort(0x3C9, static_cast<std::uint8_t>(step));
                platform::pollRetrace(0x3DA, false);
            }
        }
        ASSERT_EQ(ends.size(), static_cast<std::size_t>(kSteps));
        for (std::size_t i = 0; i < ends.size(); ++i) {
            // Retrace i began at firstStart + i frames; the wait ended then, as late as the host.
            const Nanoseconds start = firstStart + i * timing.frame;
            EXPECT_GE(ends[i], start) << "wait " << i;
            EXPECT_LE(ends[i], start + oversleep + 1'000) << "wait " << i;
        }
        // Each refresh shows the colour set on the retrace before it.
        ASSERT_GE(host.seen.size(), static_cast<std::size_t>(kSteps - 1));
        for (int i = 0; i < kSteps - 1; ++i) {
            EXPECT_EQ(host.seen[static_cast<std::size_t>(i)], i + 1) << "refresh " << i;
        }
        // Waiting is sleeping, not spinning: the host slept through all but what it overslept.
        EXPECT_GE(time.slept() + kSteps * 2 * oversleep, ends.back() - firstStart);
    }
}

}  // namespace
}  // namespace qx2
