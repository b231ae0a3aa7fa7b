// The mouse driver alone, over a data area of its own: set-up per video mode, ranges, the
// conditions each event raises and when a held-back release falls due.
#include "platform/mouse_driver.h"

#include <gtest/gtest.h>

#include <array>

#include "fake_input_wait.h"

namespace qx2 {
namespace {

// Feeds moves, button reports and ranges straight into a MouseDriver, then takes events out with
// deliverEvent and compares them and readStatus with what is expected. Time is passed in as plain
// nanoseconds, so hold times are checked without a clock. Reading the status is not neutral: it
// marks a press as seen and so moves the moment its release falls due.
constexpr Nanoseconds kMs = 1'000'000;
// Only a value to compare: deliverEvent hands back a description of the call, and nothing here
// jumps to this address.
constexpr FarPtr kHandler{0x0010, 0x0900};

// Members are built in the order they stand, so bytes must come before data, and data and input
// before driver. The video mode is written in the constructor body, after the driver exists, so a
// test calls reset() to have it taken up.
struct Mouse {
    explicit Mouse(std::uint8_t videoMode = 3) { data.setByte(bda::kVideoMode, videoMode); }
    std::array<std::uint8_t, bda::kSize> bytes{};
    BiosDataArea data{bytes.data()};
    testing::FakeInputWait input;
    MouseDriver driver{true, data, input};
};

TEST(MouseDriver, ResetFollowsTheVideoMode) {
    struct Case {
        std::uint8_t mode;
        int granularity, maxY;
    };
    for (const Case c : {Case{3, 8, 199}, Case{7, 8, 199}, Case{0x13, 1, 199}, Case{6, 1, 199},
                         Case{0x10, 1, 349}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode});
        Mouse m(c.mode);
        EXPECT_EQ(m.driver.reset(), 3);
        const MouseDriver::Range range = m.driver.range();
        EXPECT_EQ(range.granularityX, c.granularity);
        EXPECT_EQ(range.granularityY, c.granularity);
        // The same 640 steps across in each case, mode 13h included, although its picture is 320
        // pixels wide.
        EXPECT_EQ(range.maxX, 639);
        EXPECT_EQ(range.maxY, c.maxY);
        const MouseDriver::Status status = m.driver.readStatus();
        EXPECT_EQ(status.x, 320);
        // 100 is no multiple of 8, so a reset does not round the position to the text grid.
        EXPECT_EQ(status.y, 100);
    }
}

TEST(MouseDriver, RangesTakeEitherOrderAndKeepThePositionInside) {
    Mouse m;
    m.driver.reset();
    // Outside both ranges set below, so that each range call has to pull one coordinate in.
    m.driver.setPosition(600, 180);
    m.driver.setHorizontalRange(400, 16);
    m.driver.setVerticalRange(150, 24);
    const MouseDriver::Range range = m.driver.range();
    EXPECT_EQ(range.minX, 16);
    EXPECT_EQ(range.maxX, 400);
    EXPECT_EQ(range.minY, 24);
    EXPECT_EQ(range.maxY, 150);
    EXPECT_EQ(m.driver.readStatus().x, 400);
    // 150 is the limit itself and lies off the 8-pixel grid: narrowing a range clamps but does not
    // round, unlike setPosition below, where 101 becomes 12 * 8 = 96.
    EXPECT_EQ(m.driver.readStatus().y, 150);
    m.driver.setPosition(3, 101);  // clamped, then on the 8-pixel grid
    EXPECT_EQ(m.driver.readStatus().x, 16);
    EXPECT_EQ(m.driver.readStatus().y, 96);
}

TEST(MouseDriver, EachButtonChangeRaisesItsOwnCondition) {
    // The button at bit n of the mask raises 2 << 2n when pressed and 4 << 2n when released; for n
    // = 1 that is 0x08 and 0x10. Changes in one report are combined, 0x04 | 0x08 = 0x0C.
    struct Case {
        std::uint8_t before, after;
        std::uint16_t condition;
    };
    const Case cases[] = {
        {0, 1, 0x02}, {1, 0, 0x04},  // left
        {0, 2, 0x08}, {2, 0, 0x10},  // right
        {0, 4, 0x20}, {4, 0, 0x40},  // middle
        {1, 2, 0x0C},                // left released and right pressed in one report
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.before} << " -> " << int{c.after});
        Mouse m;
        m.driver.reset();
        m.driver.setEventHandler(0x7F, kHandler);
        m.driver.setButtons(c.before);
        m.driver.deliverEvent(0);
        m.driver.setButtons(c.after);
        // The press was delivered at 0 and never read, so a release is held back for a while; 200
        // ms is past that wait.
        const auto call = m.driver.deliverEvent(200 * kMs);
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->handler, kHandler);
        EXPECT_EQ(call->regs.ax, c.condition);
        EXPECT_EQ(call->regs.bx, c.after);
        EXPECT_EQ(call->regs.cx, 320);
        EXPECT_EQ(call->regs.dx, 100);  // a button report leaves the position where it was
    }
}

TEST(MouseDriver, TheHandlerIsCalledOnlyForConditionsItAskedFor) {
    Mouse m;
    m.driver.reset();
    m.driver.move(100, 100);
    EXPECT_FALSE(m.driver.deliverEvent(0).has_value());  // no handler yet
    m.driver.setEventHandler(0x02, kHandler);            // left presses only
    m.driver.move(200, 100);
    EXPECT_FALSE(m.driver.deliverEvent(0).has_value());
    // 203 rounds down to 25 * 8 = 200, where the pointer already is.
    m.driver.move(203, 100);  // the same cell: no movement at all
    m.driver.setButtons(1);
    // The press is not what this delivery yields; it comes with the next one.
    EXPECT_FALSE(m.driver.deliverEvent(0).has_value());
    const auto press = m.driver.deliverEvent(0);
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(press->regs.ax, 0x02);
    EXPECT_EQ(press->regs.cx, 200);
    EXPECT_TRUE(m.driver.handlerInstalled());
    // An empty mask takes the handler off, even with an address passed along.
    m.driver.setEventHandler(0, kHandler);
    EXPECT_FALSE(m.driver.handlerInstalled());
}

TEST(MouseDriver, AReleaseFallsDueAfterItsPressWasSeenAndHeld) {
    Mouse m;
    m.driver.reset();
    m.driver.move(100, 100);
    EXPECT_EQ(m.driver.eventDueTime(), 0u);  // a move is due at once
    m.driver.deliverEvent(0);
    m.driver.setButtons(1);
    m.driver.setButtons(0);
    // Both hold times count from this delivery, not from the moment the button was reported.
    m.driver.deliverEvent(10 * kMs);  // the press
    // Unread, the release waits for the limit; once read, for the shortest hold.
    EXPECT_EQ(m.driver.eventDueTime(), 10 * kMs + MouseDriver::kUnreadPressLimit);
    EXPECT_FALSE(m.driver.eventDue(10 * kMs + MouseDriver::kUnreadPressLimit - 1));
    // This read marks the press as seen, which brings the due time forward in the next check.
    EXPECT_EQ(m.driver.readStatus().buttons, 1);
    EXPECT_EQ(m.driver.eventDueTime(), 10 * kMs + MouseDriver::kMinimumPressHold);
    EXPECT_TRUE(m.driver.eventDue(10 * kMs + MouseDriver::kMinimumPressHold));
    m.driver.deliverEvent(10 * kMs + MouseDriver::kMinimumPressHold);
    EXPECT_EQ(m.driver.readStatus().buttons, 0);
    EXPECT_FALSE(m.driver.inputPending());
}

TEST(MouseDriver, WithoutADriverNothingQueuesAndRegistersStay) {
    std::array<std::uint8_t, bda::kSize> bytes{};
    BiosDataArea data{bytes.data()};
    testing::FakeInputWait input;
    MouseDriver absent(false, data, input);
    absent.move(10, 10);
    absent.setButtons(1);
    EXPECT_FALSE(absent.inputPending());
    Regs r;
    r.ax = 0x0003;
    r.cx = 7;
    absent.handleInterrupt(r);
    EXPECT_EQ(r.ax, 0x0003);
    EXPECT_EQ(r.cx, 7);
    // Nor does function 3 ask the host for input when there is no driver.
    EXPECT_EQ(input.polls, 0);
}

}  // namespace
}  // namespace qx2
