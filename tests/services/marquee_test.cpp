// The title marquee on the timer interrupt.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/screen_state.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "services/marquee.h"
#include "program/session.h"

namespace qx2 {
namespace {

// Installs the timer hook around each test. keptVector is read before the hook goes in, so it
// holds the value that removal must restore. The session refers to the machine and so is declared
// after it; both still exist when the destructor's body removes the hook.
struct MarqueeFixture : ::testing::Test {
    MarqueeFixture() {
        detectDisplay();
        keptVector = vector();
        installTimerHook();
    }
    ~MarqueeFixture() override { removeTimerHook(); }
    // Interrupt 8 is the timer, and each vector takes four bytes, so its offset is at 8 * 4 = 0x20
    // and its segment at 0x22.
    FarPtr vector() const { return {machine.readWord(0x20), machine.readWord(0x22)}; }
    // Other events may come due before the timer, so it goes on from event to event until the BIOS
    // tick count changes.
    void oneTick() {
        const std::uint32_t ticks = machine.biosTicks();
        while (machine.biosTicks() == ticks) machine.idleUntil(machine.nextEventTime());
    }
    std::string window() const {
        std::string text;
        for (int column = 27; column <= 46; ++column) {
            // Each cell is a character byte followed by an attribute byte, so the even addresses
            // give the text.
            text += static_cast<char>(machine.readByte(0xB8000u + static_cast<std::uint32_t>(column * 2)));
        }
        return text;
    }

    Machine machine{Personality{}, std::make_unique<VirtualClock>()};
    ProgramSession session{machine};
    FarPtr keptVector;
};

TEST_F(MarqueeFixture, WindowAtTheCycleSteps) {
    struct Case {
        std::uint16_t step;
        std::string window;
    };
    // The window's left edge shows the character at index step - 19. Step 62 starts at 43 and ends
    // at the last character, 62; step 81 leaves only that one.
    const Case cases[] = {
        {0, std::string(19, ' ') + "C"},
        {19, "Copper Meadow presen"},
        {20, "opper Meadow present"},
        {62, " Issue #2.....Enjoy!"},
        {81, "!" + std::string(19, ' ')},
    };
    for (const Case& c : cases) {
        marqueeEnabled = 1;
        marqueeStep = c.step;
        oneTick();
        EXPECT_EQ(window(), c.window) << c.step;
        // A tick draws the current step and then advances it, and 81 wraps to 0.
        EXPECT_EQ(marqueeStep, c.step == 81 ? 0 : c.step + 1);
        EXPECT_EQ(machine.readByte(0xB8000u + 27 * 2 + 1), 0x8F);
    }
}

TEST_F(MarqueeFixture, PausedWhileDisabledAndNeverOutsideItsWindow) {
    for (int column = 0; column < 80; ++column) {
        // Fills the top row with a marker, so that any cell the marquee writes can be told from
        // one it leaves alone.
        machine.writeWord(0xB8000u + static_cast<std::uint32_t>(column * 2), 0x07AA);
    }
    marqueeEnabled = 0;
    marqueeStep = 40;
    const std::uint32_t before = machine.biosTicks();
    oneTick();
    EXPECT_EQ(marqueeStep, 40);
    EXPECT_EQ(machine.biosTicks(), before + 1);  // the BIOS still counts the tick
    EXPECT_EQ(machine.readWord(0xB8000u + 30 * 2), 0x07AA);
    marqueeEnabled = 1;
    // A cycle has 82 steps, so 100 ticks cover all of them and the wrap to the start.
    for (int i = 0; i < 100; ++i) oneTick();
    EXPECT_EQ(machine.readWord(0xB8000u + 26 * 2), 0x07AA);
    EXPECT_EQ(machine.readWord(0xB8000u + 47 * 2), 0x07AA);
    EXPECT_EQ(machine.readWord(0xB8000u + 160), 0x0720);  // row 1 untouched
}

TEST_F(MarqueeFixture, RemovingTheHookRestoresTheVector) {
    EXPECT_NE(vector(), keptVector);
    removeTimerHook();
    EXPECT_EQ(vector(), keptVector);
    // The fixture's destructor also removes the hook after this test has done so, which makes a
    // repeated call an ordinary case.
    removeTimerHook();  // without a hook: nothing
    EXPECT_EQ(vector(), keptVector);
}

}  // namespace
}  // namespace qx2
