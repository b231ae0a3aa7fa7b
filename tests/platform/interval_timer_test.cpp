// The interval timer alone: its count as a function of time, the latch, the byte order of
// reads and the tick requests.
#include "platform/interval_timer.h"

#include <gtest/gtest.h>

#include "platform/types.h"

namespace qx2 {
namespace {

constexpr Nanoseconds kMs = 1'000'000;

std::uint16_t readWord(IntervalTimer& timer, Nanoseconds lowAt, Nanoseconds highAt) {
    const std::uint8_t low = timer.readCount(lowAt);
    const std::uint8_t high = timer.readCount(highAt);
    return makeWord(high, low);
}

TEST(IntervalTimer, CountRunsDownOncePerTick) {
    EXPECT_EQ(IntervalTimer::countAt(0), 65535);
    EXPECT_EQ(IntervalTimer::countAt(1 * kMs), 65535 - 1193);
    // One tick is 65536 input clocks, about 54.9 ms; the count wraps as the tick completes.
    const Nanoseconds tick = IntervalTimer::nextTickAt(0);
    EXPECT_NEAR(static_cast<double>(tick), 65536e9 / 1'193'182, 1.0);
    EXPECT_EQ(IntervalTimer::ticksAt(tick - 1), 0u);
    EXPECT_EQ(IntervalTimer::ticksAt(tick), 1u);
    EXPECT_EQ(IntervalTimer::countAt(tick - 1), 0);
    EXPECT_EQ(IntervalTimer::countAt(tick), 65535);
    // From anywhere inside a tick the next one is the same moment.
    EXPECT_EQ(IntervalTimer::nextTickAt(tick - 1), tick);
    EXPECT_EQ(IntervalTimer::nextTickAt(tick), IntervalTimer::nextTickAt(tick + 30 * kMs));
    EXPECT_EQ(IntervalTimer::ticksAt(IntervalTimer::nextTickAt(tick)), 2u);
}

TEST(IntervalTimer, LatchHoldsTheCountUntilBothBytesAreRead) {
    struct Case {
        const char* name;
        Nanoseconds latchAt, secondLatchAt, lowAt, highAt;
        std::uint16_t expected;
    };
    const auto countAt = [](Nanoseconds t) { return IntervalTimer::countAt(t); };
    const Case cases[] = {
        {"bytes read long after the latch give the latched count", 1 * kMs, 0, 5 * kMs, 9 * kMs,
         countAt(1 * kMs)},
        {"a second latch before the read changes nothing", 1 * kMs, 3 * kMs, 5 * kMs, 9 * kMs,
         countAt(1 * kMs)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntervalTimer timer;
        timer.writeControl(0x00, c.latchAt);
        if (c.secondLatchAt) timer.writeControl(0x00, c.secondLatchAt);
        EXPECT_EQ(readWord(timer, c.lowAt, c.highAt), c.expected);
        // The latch is spent: the next pair reads the running count.
        EXPECT_EQ(readWord(timer, 20 * kMs, 20 * kMs), countAt(20 * kMs));
        // And a new latch takes the count of its own moment.
        timer.writeControl(0x00, 30 * kMs);
        EXPECT_EQ(readWord(timer, 40 * kMs, 40 * kMs), countAt(30 * kMs));
    }
}

TEST(IntervalTimer, UnlatchedReadsTakeEachByteAtItsOwnMoment) {
    IntervalTimer timer;
    const Nanoseconds first = 1 * kMs, second = 2 * kMs;
    EXPECT_EQ(timer.readCount(first), lowByte(IntervalTimer::countAt(first)));
    EXPECT_EQ(timer.readCount(second), highByte(IntervalTimer::countAt(second)));
    // A latch command starts again with the low byte, even after an odd number of reads.
    timer.readCount(3 * kMs);
    timer.writeControl(0x00, 4 * kMs);
    EXPECT_EQ(readWord(timer, 5 * kMs, 5 * kMs), IntervalTimer::countAt(4 * kMs));
}

TEST(IntervalTimer, ControlWordsForOtherChannelsLeaveTheLatchAlone) {
    IntervalTimer timer;
    timer.writeControl(0x00, 1 * kMs);
    timer.writeControl(0xB6, 3 * kMs);  // channel 2, both bytes, mode 3: the speaker's
    EXPECT_EQ(readWord(timer, 5 * kMs, 5 * kMs), IntervalTimer::countAt(1 * kMs));
}

TEST(IntervalTimer, TicksThatPassUnansweredAreOneRequest) {
    IntervalTimer timer;
    const Nanoseconds tick = IntervalTimer::nextTickAt(0);
    EXPECT_FALSE(timer.tickPassed(tick - 1));
    EXPECT_TRUE(timer.tickPassed(tick));
    EXPECT_FALSE(timer.tickPassed(tick + 1));
    EXPECT_TRUE(timer.tickPassed(5 * tick));  // four ticks, one request
    EXPECT_FALSE(timer.tickPassed(5 * tick + 10 * kMs));
}

// The count and the tick moments are worked out in 64 bits; they must agree exactly with the
// plain formulas in wider arithmetic, at tick edges and far into a long run.
TEST(IntervalTimer, ArithmeticIsExactOverLongRuns) {
    __extension__ using Wide = unsigned __int128;
    const auto clocks = [](Nanoseconds t) {
        return static_cast<std::uint64_t>(static_cast<Wide>(t) * IntervalTimer::kInputHz /
                                          1'000'000'000u);
    };
    const auto tickAt = [](std::uint64_t tick) {
        const Wide c = static_cast<Wide>(tick) << 16;
        return static_cast<Nanoseconds>((c * 1'000'000'000u + IntervalTimer::kInputHz - 1) /
                                        IntervalTimer::kInputHz);
    };
    const Nanoseconds day = 86'400'000'000'000ULL;
    for (const Nanoseconds base :
         {Nanoseconds{0}, Nanoseconds{999'999'999}, Nanoseconds{1'000'000'000}, day,
          Nanoseconds{400 * day}, Nanoseconds{0x7FFF'FFFF'FFFF}}) {
        for (Nanoseconds t = base; t < base + 3'000'000'000ULL; t += 7'654'321) {
            ASSERT_EQ(IntervalTimer::clocksAt(t), clocks(t)) << t;
            const std::uint64_t tick = clocks(t) >> 16;
            ASSERT_EQ(IntervalTimer::nextTickAt(t), tickAt(tick + 1)) << t;
            const Nanoseconds edge = tickAt(tick + 1);
            ASSERT_EQ(IntervalTimer::ticksAt(edge), tick + 1) << t;
            ASSERT_EQ(IntervalTimer::ticksAt(edge - 1), tick) << t;
        }
    }
}

// Each tick is one request however the moments the timer is asked at fall around it.
TEST(IntervalTimer, EveryTickIsSeenWhenAskedOften) {
    IntervalTimer timer;
    std::uint64_t requests = 0;
    const Nanoseconds end = 10 * IntervalTimer::nextTickAt(0) + 5;
    for (Nanoseconds t = 0; t < end; t += 999'983) requests += timer.tickPassed(t) ? 1 : 0;
    requests += timer.tickPassed(end) ? 1 : 0;
    EXPECT_EQ(requests, IntervalTimer::ticksAt(end));
}

}  // namespace
}  // namespace qx2
