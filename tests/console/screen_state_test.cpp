// Display detection and blinking.
#include <gtest/gtest.h>

#include "console_fixture.h"

namespace qx2 {
namespace {

// Runs detectDisplay and disableBlink on emulated machines with different adapters, then compares
// the global screenState, the video registers and the BIOS data area with what each adapter should
// give. As screenState is shared, each check follows a fresh detection on the machine under test.
TEST(DetectDisplay, EveryPersonality) {
    struct Case {
        Adapter adapter;
        std::uint8_t expected;
        std::uint16_t segment;
        std::uint8_t colour;
        std::uint8_t mode;
    };
    const Case cases[] = {
        {Adapter::vga, VGA, 0xB800, 1, 3},     {Adapter::vgaMono, VGA, 0xB000, 0, 7},
        {Adapter::ega, EGA, 0xB800, 1, 3},     {Adapter::mcga, MCGA, 0xB800, 1, 3},
        {Adapter::cga, CGA, 0xB800, 1, 3},     {Adapter::mda, MDA, 0xB000, 0, 7},
    };
    for (const Case& c : cases) {
        // A bare SessionMachine, as ConsoleFixture would set mode 3 and run a detection of its own
        // first.
        testing::SessionMachine pc(testing::personalityFor(c.adapter));
        Machine& machine = pc.machine;
        const auto cursorBefore = machine.video().crtc[0x0F];
        detectDisplay();
        SCOPED_TRACE(adapterName(c.adapter));
        EXPECT_EQ(screenState.adapter, c.expected);
        EXPECT_EQ(screenState.videoSegment, c.segment);
        EXPECT_EQ(screenState.screen.segment, c.segment);
        EXPECT_EQ(screenState.screen.offset, 0);
        EXPECT_EQ(screenState.colour, c.colour);
        EXPECT_EQ(screenState.mode, c.mode);
        EXPECT_EQ(screenState.columns, 80);
        EXPECT_EQ(screenState.lastRow, 24);
        EXPECT_EQ(machine.video().crtc[0x0F], cursorBefore);  // the CGA test puts it back
    }
}

TEST(DetectDisplay, FiftyLineScreen) {
    testing::ConsoleFixture pc;
    Regs r;
    // Function 0x11, subfunction 0x12 loads the 8x8 font: 400 scan lines / 8 = 50 rows, so the
    // last is 49. The fixture detected before this, hence the second detectDisplay.
    r.ax = 0x1112;
    r.bx = 0;
    platform::interrupt(0x10, r);
    detectDisplay();
    EXPECT_EQ(screenState.lastRow, 49);
}

TEST(DisableBlink, EgaClassUsesTheBiosAndCgaTheModeRegister) {
    {
        testing::ConsoleFixture pc;
        disableBlink();
        // Bit 3 of the attribute controller's mode register turns blinking on; bit 5 of the BIOS
        // mode byte mirrors it.
        EXPECT_FALSE(pc.machine.video().attribute[0x10] & 0x08);
        EXPECT_FALSE(pc.machine.bdaByte(bda::kModeSelect) & 0x20);
    }
    {
        testing::ConsoleFixture pc(Adapter::cga);
        const std::uint8_t before = pc.machine.bdaByte(bda::kModeSelect);
        disableBlink();
        // 0xDF clears bit 5 alone, so 0x29 would become 0x09. Comparing with the earlier value
        // shows that the other mode bits survive, and the BIOS copy must match the register.
        EXPECT_EQ(pc.machine.video().modeSelect, before & 0xDF);
        EXPECT_EQ(pc.machine.bdaByte(bda::kModeSelect), pc.machine.video().modeSelect);
    }
}

}  // namespace
}  // namespace qx2
