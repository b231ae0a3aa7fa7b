// The BIOS's tick count alone, over a data area of its own: where it starts from the time of
// day, and how it passes midnight.
#include "platform/timer_bios.h"

#include <gtest/gtest.h>

#include <array>

namespace qx2 {
namespace {

struct Timer {
    std::array<std::uint8_t, bda::kSize> bytes{};
    BiosDataArea data{bytes.data()};
    TimerBios bios{data};
};

TEST(TimerBios, PowerOnCountsTheTicksSinceMidnight) {
    struct Case {
        std::uint32_t secondsOfDay;
        std::uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0},
        {3600, 65543},       // an hour: 1573040 ticks a day / 24, rounded down
        {9 * 3600, 589890},  // nine in the morning
        {86399, bda::kTicksPerDay - 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsOfDay);
        Timer t;
        t.bios.powerOn(c.secondsOfDay);
        EXPECT_EQ(t.bios.ticks(), c.ticks);
        EXPECT_EQ(t.data.dword(bda::kTickCount), c.ticks);
    }
}

TEST(TimerBios, MidnightStartsTheCountAgainAndIsFlagged) {
    Timer t;
    t.bios.powerOn(86399);
    for (int i = 0; i < 18; ++i) t.bios.tick();
    EXPECT_EQ(t.bios.ticks(), bda::kTicksPerDay - 1);
    EXPECT_EQ(t.data.byte(bda::kMidnight), 0);
    t.bios.tick();
    EXPECT_EQ(t.bios.ticks(), 0u);
    EXPECT_EQ(t.data.byte(bda::kMidnight), 1);
    t.bios.tick();
    EXPECT_EQ(t.bios.ticks(), 1u);
}

}  // namespace
}  // namespace qx2
