// The mouse driver interface and the event queue: driver set-up, the queue filled by the
// driver's callback, the hide count, the conditional hide and the attribute pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "pointer/mouse.h"
#include "pointer_machine.h"

namespace qx2 {
namespace {

using pointer_test::personalityFor;
using pointer_test::PointerMachine;

// The driver's own idea of its pointer position (function 3).
std::pair<int, int> driverPosition() {
    // Asks the driver itself through interrupt 33h instead of reading mouseState, so a test can
    // tell the driver's position from the one the module has recorded. CX and DX return it in the
    // driver's pixel units, not in cells.
    Regs r;
    r.ax = 0x0003;
    platform::interrupt(0x33, r);
    return {r.cx, r.dx};
}

// The fill of all ones makes a mouseGetEvent that writes nothing stand out: the fields would come
// back as 0xFFFF and 0xFF rather than as a plausible event.
MouseEvent takeEvent() {
    MouseEvent event{0xFFFF, 0xFFFF, 0xFFFF, 0xFF};
    mouseGetEvent(&event);
    return event;
}

// ---- Driver set-up.

TEST(MouseWithoutDriver, EveryOperationIsInert) {
    PointerMachine pc(personalityFor(Adapter::vga, /*mouseDriver=*/false));
    pc.fillWithText();
    // Taken before mouseInit and compared near the end of the test, so a pointer drawn by one of
    // the calls in between shows up as a changed byte.
    const std::vector<std::uint8_t> screen = pc.textMemory();

    mouseInit();
    EXPECT_EQ(mouseState.present, 0);
    pc.move(100, 50);
    pc.buttons(1);
    mouseSetPosition(10, 5);
    mouseHide();
    mouseShow();
    mouseShow();
    mouseExclude(0, 0, 10, 3);

    EXPECT_EQ(mouseButtons(), 0);
    EXPECT_EQ(mouseEventPending(), 0);
    // A different value in each field, so that a write to a single one is noticed. Without a
    // driver both calls must leave the caller's event as it was, unlike an empty queue with a
    // driver, which fills in the current cell.
    MouseEvent untouched{0x1234, 0x5678, 0x9ABC, 0xDE};
    mouseGetEvent(&untouched);
    mousePeekEvent(&untouched);
    EXPECT_EQ(untouched.events, 0x1234);
    EXPECT_EQ(untouched.column, 0x5678);
    EXPECT_EQ(untouched.row, 0x9ABC);
    EXPECT_EQ(untouched.shiftState, 0xDE);
    EXPECT_EQ(mouseState.hideCount, 0);
    EXPECT_EQ(mouseState.exclusionArmed, 0);
    EXPECT_EQ(pc.textMemory(), screen);
    mouseReset();
}

// One adapter and the state mouseInit must reach on it. The expected vertical range and the video
// mode are not listed, because the test derives them from charHeight and segment.
struct InitCase {
    const char* name;
    Adapter adapter;
    bool desqview;
    std::uint16_t graphical;
    std::uint16_t segment;
    std::uint16_t charHeight;
    int granularity;  // what the driver then reports positions in
};

class MouseInitTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(MouseInitTest, ChoosesPointerKindGeometryAndRanges) {
    const InitCase& c = GetParam();
    PointerMachine pc(personalityFor(c.adapter, true, c.desqview));
    mouseInit();

    EXPECT_EQ(mouseState.present, 0xFFFF);
    EXPECT_EQ(mouseState.graphical, c.graphical);
    EXPECT_EQ(mouseState.desqview, c.desqview ? 1 : 0);
    EXPECT_EQ(mouseState.pointerSegment, c.segment);
    EXPECT_EQ(mouseState.columns, 80);
    EXPECT_EQ(mouseState.rows, 25);
    EXPECT_EQ(mouseState.charHeight, c.charHeight);
    EXPECT_EQ(mouseState.maxX, 639);
    // The vertical range counts pixels over 25 rows of characters: a height of 16 gives 399, 14
    // gives 349 and 8 gives 199.
    EXPECT_EQ(mouseState.maxY, c.charHeight * 25 - 1);
    EXPECT_EQ(mouseState.busy, 0);

    const Machine::MouseRange range = pc.machine.mouseRange();
    EXPECT_EQ(range.maxX, 639);
    EXPECT_EQ(range.maxY, c.charHeight * 25 - 1);
    EXPECT_EQ(range.granularityX, c.granularity);
    // The handler is how host moves reach mouseState; without it the clamped move at the end would
    // leave column and row unchanged.
    EXPECT_TRUE(pc.machine.mouseHandlerInstalled());
    // The reset in a pretended graphics mode leaves the real mode byte as it was.
    EXPECT_EQ(pc.machine.bdaByte(bda::kVideoMode), c.segment == 0xB000 ? 7 : 3);
    EXPECT_EQ(driverPosition(), std::make_pair(0, 0));

    // A move far out is clamped to the ranges and lands in the last cell.
    pc.move(5000, 5000);
    // The ranges decide the cell: 639 / 8 = 79 and, for 16-line characters, 399 / 16 = 24. The
    // smaller heights give row 24 too, as in 199 / 8.
    EXPECT_EQ(mouseState.column, 79);
    EXPECT_EQ(mouseState.row, 24);
}

// Character height alone does not decide the pointer kind: MCGA has 16-line characters like the
// VGA but gets the attribute pointer, and so does a VGA under DESQview. The cases with graphical 0
// are those where the driver reports in steps of 8 pixels instead of 1.
INSTANTIATE_TEST_SUITE_P(
    Adapters, MouseInitTest,
    ::testing::Values(InitCase{"vga", Adapter::vga, false, 1, 0xB800, 16, 1},
                      InitCase{"ega", Adapter::ega, false, 1, 0xB800, 14, 1},
                      InitCase{"mcga_gets_the_attribute_pointer", Adapter::mcga, false, 0, 0xB800, 16, 8},
                      InitCase{"cga", Adapter::cga, false, 0, 0xB800, 8, 8},
                      InitCase{"mda_bios_without_row_count", Adapter::mda, false, 0, 0xB000, 8, 8},
                      InitCase{"vga_under_desqview", Adapter::vga, true, 0, 0xB800, 16, 8}),
    [](const ::testing::TestParamInfo<InitCase>& p) { return std::string(p.param.name); });

TEST(MouseEventHandler, RecordsPixelPositionsForTheArrowAndCellsOtherwise) {
    {
        PointerMachine pc(personalityFor(Adapter::vga));
        mouseInit();
        // With cells 8 pixels wide and 16 high, 13 / 8 gives column 1 and 37 / 16 gives row 2,
        // while the pixel position keeps its full precision.
        pc.move(13, 37);
        EXPECT_EQ(mouseState.pixelX, 13);
        EXPECT_EQ(mouseState.pixelY, 37);
        EXPECT_EQ(mouseState.column, 1);
        EXPECT_EQ(mouseState.row, 2);
    }
    {
        PointerMachine pc(personalityFor(Adapter::cga));
        mouseInit();
        // The same move, but the driver now reports multiples of 8: 13 becomes 8 and 37 becomes
        // 32. With 8-line characters 32 / 8 gives row 4, where the VGA had row 2.
        pc.move(13, 37);
        EXPECT_EQ(mouseState.pixelX, 8);
        EXPECT_EQ(mouseState.pixelY, 32);
        EXPECT_EQ(mouseState.column, 1);
        EXPECT_EQ(mouseState.row, 4);
    }
}

// ---- The event queue.

TEST(MouseQueue, HoldsFifteenEventsDropsTheSixteenthAndDeliversOldestFirst) {
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    // Each pass makes one button change in a new cell: even passes press the left button, odd ones
    // release it. Moving to x = i * 8 and y = i * 16 puts event i at column i and row i. The
    // change at i = 15 finds fifteen events waiting.
    for (int i = 0; i < 16; ++i) {
        pc.move(i * 8, i * 16);
        pc.buttons(i % 2 == 0 ? 1 : 0);
    }
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(mouseEventPending(), 1) << "event " << i;
        const MouseEvent event = takeEvent();
        EXPECT_EQ(event.events, i % 2 == 0 ? EV_LEFT_PRESSED : EV_LEFT_RELEASED) << "event " << i;
        EXPECT_EQ(event.column, i) << "event " << i;
        EXPECT_EQ(event.row, i) << "event " << i;
    }
    // Empty after fifteen reads that began with event 0: the sixteenth change was neither stored
    // nor written over the oldest one.
    EXPECT_EQ(mouseEventPending(), 0);

    // With room again, the next click is queued.
    pc.buttons(2);
    ASSERT_EQ(mouseEventPending(), 1);
    EXPECT_EQ(takeEvent().events, EV_RIGHT_PRESSED);
}

// Calls mouseEventHandler directly instead of going through the driver, so that one call can carry
// a chosen mix of condition bits. Movement alone queues nothing; combined with button bits, it is
// stripped from the queued event.
TEST(MouseQueue, QueuesButtonBitsWithoutTheMovementBit) {
    struct Case {
        std::uint16_t condition;
        bool queued;
        std::uint16_t events;
    };
    const Case cases[] = {
        {EV_MOVED, false, 0},
        {EV_MOVED | EV_LEFT_PRESSED, true, EV_LEFT_PRESSED},
        {EV_RIGHT_PRESSED | EV_MIDDLE_RELEASED, true, EV_RIGHT_PRESSED | EV_MIDDLE_RELEASED},
        {EV_MOVED | EV_LEFT_RELEASED | EV_RIGHT_RELEASED, true, EV_LEFT_RELEASED | EV_RIGHT_RELEASED},
    };
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // An event left over from the case before would otherwise be counted as this one's.
        mouseFlushEvents();
        // On the VGA 80 / 8 gives column 10 and 32 / 16 gives row 2, the cell the event must
        // carry.
        mouseEventHandler(c.condition, 80, 32);
        ASSERT_EQ(mouseEventPending(), c.queued ? 1 : 0);
        if (c.queued) {
            const MouseEvent event = takeEvent();
            EXPECT_EQ(event.events, c.events);
            EXPECT_EQ(event.column, 10);
            EXPECT_EQ(event.row, 2);
        }
    }
}

TEST(MouseQueue, StampsEventsWithTheShiftStateOfTheMoment) {
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    pc.machine.setShiftFlags(0x06);  // left Shift and Ctrl
    pc.buttons(1);
    // The flags change before the release and neither event has been read yet. If the state were
    // looked up when an event is taken, both would show 0x00.
    pc.machine.setShiftFlags(0x00);
    pc.buttons(0);
    EXPECT_EQ(takeEvent().shiftState, 0x06);
    EXPECT_EQ(takeEvent().shiftState, 0x00);
}

TEST(MouseQueue, GetPeekAndFlush) {
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    pc.move(24, 48);  // cell (3, 3)
    pc.machine.setShiftFlags(0x08);

    // Empty queue: the current cell, no events.
    MouseEvent event = takeEvent();
    EXPECT_EQ(event.events, 0);
    EXPECT_EQ(event.column, 3);
    EXPECT_EQ(event.row, 3);
    EXPECT_EQ(event.shiftState, 0x08);

    pc.buttons(1);
    pc.buttons(0);
    MouseEvent peeked{};
    // A peek copies the oldest event and leaves it queued, so the pending check after it still
    // finds one.
    mousePeekEvent(&peeked);
    EXPECT_EQ(peeked.events, EV_LEFT_PRESSED);
    EXPECT_EQ(mouseEventPending(), 1);
    // A null pointer is accepted here and the event is still removed, which is why the next read
    // gives the release and not the press.
    mouseGetEvent(nullptr);  // discards the oldest
    EXPECT_EQ(takeEvent().events, EV_LEFT_RELEASED);

    pc.buttons(1);
    pc.buttons(0);
    mouseFlushEvents();
    EXPECT_EQ(mouseEventPending(), 0);
}

TEST(MouseQueue, ClickWhileBusyKeepsThePositionRecordedBefore) {
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    // Records pixel position (24, 64), that is column 3 and row 4, as the position that must
    // survive the busy phase.
    pc.move(3 * 8, 4 * 16);

    // Inside an operation of the module the driver's new position is not taken.
    ++mouseState.busy;
    pc.move(400, 300);
    pc.buttons(1);
    --mouseState.busy;
    EXPECT_EQ(mouseState.pixelX, 24);
    EXPECT_EQ(mouseState.pixelY, 64);
    MouseEvent event = takeEvent();
    EXPECT_EQ(event.events, EV_LEFT_PRESSED);
    EXPECT_EQ(event.column, 3);
    EXPECT_EQ(event.row, 4);

    // The same when the driver's interrupt comes during mouseSetPosition's own driver call: the
    // cell is the one being set, and the move the driver reported is not recorded. (The press
    // has been read and held long enough, so the driver delivers its release at once.)
    EXPECT_EQ(mouseButtons(), 1);
    pc.machine.idleUntil(pc.machine.now() + MouseDriver::kMinimumPressHold);
    // Set on the machine directly, because pc.move and pc.buttons would enter the machine and run
    // the driver's interrupt at once. Here it has to stay pending until mouseSetPosition makes its
    // own driver call.
    pc.machine.moveMouse(500, 200);
    pc.machine.setMouseButtons(0);
    mouseSetPosition(10, 5);
    event = takeEvent();
    EXPECT_EQ(event.events, EV_LEFT_RELEASED);
    EXPECT_EQ(event.column, 10);
    EXPECT_EQ(event.row, 5);
    // Column 10 * 8 and row 5 * 16 both give 80, so neither coordinate of the host's move to (500,
    // 200) got through.
    EXPECT_EQ(mouseState.pixelX, 80);
    EXPECT_EQ(mouseState.pixelY, 80);
    EXPECT_EQ(mouseState.busy, 0);
}

TEST(MouseQueue, ButtonsComeFromTheDriver) {
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    // Bits 0 and 2 together, so the result has to be the whole mask of held buttons and not the
    // latest change.
    pc.buttons(5);
    EXPECT_EQ(mouseButtons(), 5);
    pc.buttons(2);
    EXPECT_EQ(mouseButtons(), 2);
}

// ---- Showing and hiding (the attribute pointer, on a CGA).

TEST(AttributePointer, SwapsTheNibblesAndRestoresTheExactByte) {
    // The shown byte is the attribute with its nibbles swapped and bit 7 cleared: 0x9F swaps to
    // 0xF9 and shows as 0x79, 0x08 swaps to 0x80 and shows as 0x00. The cleared bit cannot be
    // worked out from the screen, so swapping back would not restore the cell; the exact byte has
    // to be kept.
    struct Case {
        std::uint8_t attribute;
        std::uint8_t shown;
    };
    const Case cases[] = {{0x1F, 0x71}, {0x9F, 0x79}, {0x70, 0x07}, {0x4E, 0x64}, {0x08, 0x00}};
    PointerMachine pc(personalityFor(Adapter::cga));
    mouseInit();
    ASSERT_EQ(mouseState.graphical, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attribute));
        pc.setCell(6, 20, 'A', c.attribute);
        pc.move(20 * 8, 6 * 8);
        EXPECT_EQ(pc.attribute(6, 20), c.shown);
        EXPECT_EQ(pc.character(6, 20), 'A');
        // Leaving the cell must bring back the attribute it had before, including the bit that was
        // lost in the shown form.
        pc.move(0, 0);
        EXPECT_EQ(pc.attribute(6, 20), c.attribute);
        EXPECT_EQ(pc.character(6, 20), 'A');
    }
}

TEST(AttributePointer, NotShownAfterTheFirstInitUntilTheMouseMoves) {
    PointerMachine pc(personalityFor(Adapter::cga));
    pc.fillWithText();
    const std::vector<std::uint8_t> screen = pc.textMemory();
    mouseInit();
    EXPECT_EQ(pc.textMemory(), screen);
    EXPECT_EQ(mouseState.drawn, 0);
    pc.buttons(1);  // a click without a move draws nothing either
    EXPECT_EQ(pc.textMemory(), screen);
    pc.move(8, 8);
    // The index is the attribute byte of row 1, column 1: cell 81, two bytes a cell, plus one.
    // fillWithText puts 0x07 there, which the pointer shows as 0x70, so the two are sure to
    // differ.
    EXPECT_NE(pc.attribute(1, 1), screen[(80 + 1) * 2 + 1]);
    EXPECT_EQ(mouseState.drawn, 1);
}

TEST(AttributePointer, HidesNestAndAnExtraShowIsIgnored) {
    PointerMachine pc(personalityFor(Adapter::cga));
    pc.setCell(2, 2, 'x', 0x1F);
    mouseInit();
    pc.move(16, 16);
    ASSERT_EQ(pc.attribute(2, 2), 0x71);

    mouseHide();
    mouseHide();
    EXPECT_EQ(pc.attribute(2, 2), 0x1F);
    // Takes the hide count from 2 to 1, so the pointer stays off until the second show.
    mouseShow();
    EXPECT_EQ(pc.attribute(2, 2), 0x1F);
    pc.move(16, 16 + 1 * 8);  // moves while hidden draw nothing
    pc.move(16, 16);
    EXPECT_EQ(pc.attribute(2, 2), 0x1F);
    mouseShow();
    EXPECT_EQ(pc.attribute(2, 2), 0x71);

    mouseShow();  // no matching hide
    // The count stops at 0 instead of going negative; otherwise the single hide that follows would
    // only cancel the surplus show and leave the pointer visible.
    EXPECT_EQ(mouseState.hideCount, 0);
    EXPECT_EQ(pc.attribute(2, 2), 0x71);
    mouseHide();  // so one hide is enough again
    EXPECT_EQ(pc.attribute(2, 2), 0x1F);
}

// mouseSetPosition takes a column and a row and turns them into driver pixels with the adapter's
// character height: row 5 becomes 80 with 16 lines and 40 with 8. It also draws the pointer at
// once, without waiting for a mouse move.
TEST(AttributePointer, SetPositionMovesTheDriverAndDrawsAtTheCell) {
    struct Case {
        Adapter adapter;
        int driverY;
    };
    for (const Case& c : {Case{Adapter::vga, 80}, Case{Adapter::cga, 40}, Case{Adapter::mda, 40}}) {
        SCOPED_TRACE(adapterName(c.adapter));
        PointerMachine pc(personalityFor(c.adapter));
        pc.setCell(5, 10, 'Q', 0x1F);
        mouseInit();
        mouseSetPosition(10, 5);
        EXPECT_EQ(driverPosition(), std::make_pair(80, c.driverY));
        EXPECT_EQ(mouseState.column, 10);
        EXPECT_EQ(mouseState.row, 5);
        EXPECT_EQ(mouseState.drawn, 1);
        if (c.adapter != Adapter::vga) {
            EXPECT_EQ(pc.attribute(5, 10), 0x71);
        } else {
            // The VGA's arrow changes the character code in the cell, not just its attribute, so
            // 'Q' gives way to code 208 while it is shown. The hide below must therefore put back
            // the character as well as the attribute.
            EXPECT_EQ(pc.character(5, 10), 208);
        }
        mouseHide();
        EXPECT_EQ(pc.character(5, 10), 'Q');
        EXPECT_EQ(pc.attribute(5, 10), 0x1F);
    }
}

TEST(AttributePointer, ResetHidesAndTheNextInitShowsAgain) {
    PointerMachine pc(personalityFor(Adapter::cga));
    pc.setCell(0, 0, 'a', 0x1F);
    pc.setCell(4, 7, 'b', 0x1F);
    mouseInit();
    mouseSetPosition(7, 4);
    ASSERT_EQ(pc.attribute(4, 7), 0x71);

    mouseReset();
    EXPECT_EQ(pc.attribute(4, 7), 0x1F);
    // A reset counts as one hide and removes the handler but leaves present set. The mouseInit
    // below brings the count back to 0.
    EXPECT_EQ(mouseState.hideCount, 1);
    EXPECT_EQ(mouseState.present, 0xFFFF);
    EXPECT_FALSE(pc.machine.mouseHandlerInstalled());
    pc.move(300, 100);
    EXPECT_EQ(mouseState.column, 7);  // nobody listens now

    mouseInit();
    EXPECT_EQ(mouseState.hideCount, 0);
    // Unlike the first init of a program, this one draws the pointer straight away, at cell (0, 0)
    // and not at the earlier (4, 7).
    EXPECT_EQ(pc.attribute(0, 0), 0x71);  // the pointer comes back, homed
}

// ---- The conditional hide.

TEST(MouseExclude, WidensTheRectangleByTwoCells) {
    PointerMachine pc(personalityFor(Adapter::cga));
    mouseInit();
    // Parks the pointer outside both rectangles, so the exclusions below stay armed instead of
    // turning into a hide.
    pc.move(40 * 8, 20 * 8);

    // The arguments are left, top, right and bottom. Two cells are added on the right and bottom,
    // 10 to 12 and 3 to 5, while left and top stop at 0 rather than going to -2.
    mouseExclude(0, 0, 10, 3);
    EXPECT_EQ(mouseState.exclusionArmed, 1);
    EXPECT_EQ(mouseState.excludeLeft, 0);
    EXPECT_EQ(mouseState.excludeRight, 12);
    EXPECT_EQ(mouseState.excludeTop, 0);
    EXPECT_EQ(mouseState.excludeBottom, 5);
    // Ends the first exclusion, so that the second call starts with nothing armed and a hide count
    // of 0.
    mouseShow();

    mouseExclude(5, 7, 20, 9);
    EXPECT_EQ(mouseState.excludeLeft, 3);
    EXPECT_EQ(mouseState.excludeTop, 5);
    EXPECT_EQ(mouseState.excludeRight, 22);
    EXPECT_EQ(mouseState.excludeBottom, 11);
}

TEST(MouseExclude, HidesThePointerWhenItEntersTheWidenedRectangle) {
    struct Case {
        int row, column;
        bool hidden;
    };
    // The widened rectangle ends at column 12 and row 5, both included: (5, 12) is its corner and
    // hides the pointer, while (6, 12) and (5, 13) are one cell outside. (3, 11) lies in the added
    // margin.
    const Case cases[] = {
        {5, 12, true}, {0, 0, true}, {6, 12, false}, {5, 13, false}, {3, 11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
        PointerMachine pc(personalityFor(Adapter::cga));
        pc.setCell(c.row, c.column, '*', 0x1F);
        mouseInit();
        pc.move(40 * 8, 20 * 8);
        mouseExclude(0, 0, 10, 3);
        pc.move(c.column * 8, c.row * 8);
        EXPECT_EQ(pc.attribute(c.row, c.column), c.hidden ? 0x1F : 0x71);
        EXPECT_EQ(mouseState.hideCount, c.hidden ? 1 : 0);
        // Entering the rectangle trades the armed exclusion for one counted hide, so a single
        // mouseShow undoes whichever of the two is in force.
        EXPECT_EQ(mouseState.exclusionArmed, c.hidden ? 0 : 1);

        // One show ends the exclusion either way, and the pointer is back.
        mouseShow();
        EXPECT_EQ(mouseState.hideCount, 0);
        EXPECT_EQ(mouseState.exclusionArmed, 0);
        EXPECT_EQ(pc.attribute(c.row, c.column), 0x71);
    }
}

TEST(MouseExclude, APointerAlreadyInsideIsHiddenAtOnce) {
    PointerMachine pc(personalityFor(Adapter::cga));
    pc.setCell(2, 3, '*', 0x1F);
    mouseInit();
    pc.move(3 * 8, 2 * 8);
    ASSERT_EQ(pc.attribute(2, 3), 0x71);
    // Widened by two, the rectangle starts at column 2 and row 2. The pointer at column 3, row 2
    // is outside the rectangle asked for and is caught only by the margin.
    mouseExclude(4, 4, 6, 6);
    EXPECT_EQ(pc.attribute(2, 3), 0x1F);
    EXPECT_EQ(mouseState.hideCount, 1);
    EXPECT_EQ(mouseState.exclusionArmed, 0);
    mouseShow();
    EXPECT_EQ(pc.attribute(2, 3), 0x71);
}

TEST(MouseExclude, DoesNothingWhileThePointerIsHidden) {
    PointerMachine pc(personalityFor(Adapter::cga));
    mouseInit();
    mouseHide();
    // Neither arms an exclusion nor adds a hide, so the count still matches the one mouseHide
    // before it.
    mouseExclude(0, 0, 10, 3);
    EXPECT_EQ(mouseState.exclusionArmed, 0);
    EXPECT_EQ(mouseState.hideCount, 1);
}

}  // namespace
}  // namespace qx2
