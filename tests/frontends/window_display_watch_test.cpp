#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "frontends/window/display_watch.h"
#include "platform/machine.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

std::unique_ptr<Machine> vgaMachine() {
    return std::make_unique<Machine>(Personality{}, std::make_unique<VirtualClock>());
}

// The cursor off and bright backgrounds instead of blinking: nothing on screen moves by itself.
void stillScreen(Machine& machine) {
    Regs cursor;
    cursor.ax = 0x0100;
    cursor.cx = 0x2000;
    machine.videoBios(cursor);
    Regs blink;
    blink.ax = 0x1003;
    blink.bx = 0x0000;
    machine.videoBios(blink);
}

TEST(DisplayWatch, AnUntouchedScreenIsNotDrawnAgain) {
    auto machine = vgaMachine();
    stillScreen(*machine);
    DisplayWatch watch;
    EXPECT_TRUE(watch.changed(machine->video(), 0));
    for (std::uint64_t frame = 1; frame < 100; ++frame) {
        ASSERT_FALSE(watch.changed(machine->video(), frame)) << "frame " << frame;
    }
    watch.reset();
    EXPECT_TRUE(watch.changed(machine->video(), 100));
}

TEST(DisplayWatch, SeesEveryChangeThatShows) {
    const struct {
        const char* what;
        std::function<void(Machine&)> change;
    } cases[] = {
        {"a character in text memory", [](Machine& m) { m.writeByte(0xB8000, 'Q'); }},
        {"an attribute in text memory", [](Machine& m) { m.writeByte(0xB8001, 0x4E); }},
        {"a DAC colour", [](Machine& m) {
             m.outPort(0x3C8, 1);
             m.outPort(0x3C9, 63);
             m.outPort(0x3C9, 0);
             m.outPort(0x3C9, 0);
         }},
        {"the start address", [](Machine& m) {
             m.outPort(0x3D4, 0x0C);
             m.outPort(0x3D5, 0x01);
         }},
        {"the pel panning", [](Machine& m) {
             m.inPort(0x3DA);
             m.outPort(0x3C0, 0x33);
             m.outPort(0x3C0, 0x04);
         }},
        {"an attribute palette entry", [](Machine& m) {
             m.inPort(0x3DA);
             m.outPort(0x3C0, 0x21);
             m.outPort(0x3C0, 0x3F);
         }},
        {"a glyph in the font plane", [](Machine& m) { m.video().planes[2][0x41 * 32 + 3] ^= 0xFF; }},
        {"the mode", [](Machine& m) {
             Regs r;
             r.ax = 0x0013;
             m.videoBios(r);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto machine = vgaMachine();
        stillScreen(*machine);
        DisplayWatch watch;
        ASSERT_TRUE(watch.changed(machine->video(), 0));
        c.change(*machine);
        machine->video().advanceTo(machine->now() + machine->video().timing().frame);
        EXPECT_TRUE(watch.changed(machine->video(), 1));
        EXPECT_FALSE(watch.changed(machine->video(), 2));
    }
}

TEST(DisplayWatch, UnchangedMeansTheSamePictureWhileTheCursorBlinks) {
    // With the cursor on, the picture changes every 8 refreshes: whenever the watch says
    // nothing changed, the scan-out must agree.
    auto machine = vgaMachine();
    VideoAdapter& video = machine->video();
    DisplayWatch watch;
    Picture shown;
    int changes = 0;
    for (std::uint64_t frame = 0; frame < 64; ++frame) {
        const Picture now = scanOut(video, false, frame);
        if (watch.changed(video, frame)) {
            ++changes;
            shown = now;
        } else {
            ASSERT_EQ(now.pixels, shown.pixels) << "frame " << frame;
        }
    }
    EXPECT_GE(changes, 8);  // the cursor blinked and was drawn each time
}

TEST(DisplayWatch, Mode13hIgnoresTheBlinkTimer) {
    auto machine = vgaMachine();
    Regs r;
    r.ax = 0x0013;
    machine->videoBios(r);
    DisplayWatch watch;
    EXPECT_TRUE(watch.changed(machine->video(), 0));
    for (std::uint64_t frame = 1; frame < 40; ++frame) {
        ASSERT_FALSE(watch.changed(machine->video(), frame));
    }
    machine->writeByte(0xA0000 + 320 * 10 + 5, 15);
    EXPECT_TRUE(watch.changed(machine->video(), 41));
}

}  // namespace
}  // namespace qx2
