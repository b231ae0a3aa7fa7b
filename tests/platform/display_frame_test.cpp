// The decoded display frame, as the machine hands it to the front ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "machine_fixture.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

// Checks that the frame the machine hands out matches the adapter's state, whether it is decoded
// whole or only in part. Screen sets up a colour text display full of letters, and the tests
// change it through memory, ports and BIOS calls, let refreshes pass and ask for the frame with
// displayAt. The result is compared with a fresh decoding of the same adapter at the same refresh
// number. Time must pass between a change and the check, because some registers take effect only
// at the next latch point.
struct Screen : MachineFixture {
    Screen() {
        video(0x0003);
        for (std::uint32_t i = 0; i < 2000; ++i) {
            // Attribute 0x17 has bit 7 clear, so no character blinks at first. The letters repeat
            // every 26 cells: cells 0 and 26 both hold 0x1741.
            machine.writeWord(0xB8000 + i * 2, static_cast<std::uint16_t>(0x1700 | (0x41 + i % 26)));
        }
    }
    void letTimePass(int refreshes) {
        machine.clock().spend(machine.video().timing().frame * static_cast<Nanoseconds>(refreshes));
    }
};

TEST(Display, FollowsEveryChangeTheProgramMakes) {
    const auto none = [](Screen&) {};
    // Word writes to port 0x3D4 carry the register number in the low byte and the value in the
    // high byte: 0x500D puts 0x50 in register 0x0D, which starts the display 80 cells on, one row
    // down.
    const struct {
        const char* what;
        std::function<void(Screen&)> before;
        std::function<void(Screen&)> change;
        // Left at 0, it is the refresh of the earlier picture, so blinking cannot be what makes
        // the two differ. The blinking cases set it and change nothing else.
        std::uint64_t refresh = 0;  // the refresh looked at afterwards
    } cases[] = {
        {"a character", none, [](Screen& s) { s.machine.writeByte(0xB8000 + 160, '#'); }},
        {"an attribute", none, [](Screen& s) { s.machine.writeByte(0xB8001 + 160, 0x4E); }},
        {"a DAC colour", none,
         [](Screen&) {
             // Three writes, red, green and blue, complete one DAC entry. Entry 1 is the
             // background of the whole screen, which turns from blue to red.
             platform::outPort(0x3C8, 1);
             for (int v : {63, 0, 0}) platform::outPort(0x3C9, static_cast<std::uint8_t>(v));
         }},
        {"a palette register", none,
         [](Screen&) {
             // Reading port 0x3DA makes the next write to 0x3C0 a register number. Without bit 5
             // that number also disconnects the display, so the closing 0x20 is needed to show the
             // picture again.
             platform::inPort(0x3DA);
             platform::outPort(0x3C0, 0x01);
             platform::outPort(0x3C0, 0x3C);
             platform::outPort(0x3C0, 0x20);
         }},
        {"the display switched off", none,
         [](Screen&) {
             platform::inPort(0x3DA);
             platform::outPort(0x3C0, 0x11);
             platform::outPort(0x3C0, 0x04);
         }},
        {"the start address, shown from the next latch point", none,
         [](Screen&) { platform::outPortWord(0x3D4, 0x500D); }},
        {"the preset row scan, shown from the next latch point", none,
         [](Screen&) { platform::outPortWord(0x3D4, 0x0508); }},
        {"the pel panning, shown from the next latch point", none,
         [](Screen&) {
             // The number 0x33 is register 0x13 with bit 5 set, so the display stays on while the
             // panning is written.
             platform::inPort(0x3DA);
             platform::outPort(0x3C0, 0x33);
             platform::outPort(0x3C0, 0x03);
             platform::outPort(0x3C0, 0x20);
         }},
        {"the cursor moved by the BIOS", none, [](Screen& s) { s.video(0x0200, 0, 0, 0x0510); }},
        {"the cursor shape set by the BIOS", none, [](Screen& s) { s.video(0x0100, 0, 0x0007); }},
        {"blinking switched off by the BIOS", [](Screen& s) { s.machine.writeByte(0xB8001, 0x97); },
         [](Screen& s) { s.video(0x1003, 0x0000); }},
        {"a font loaded by the BIOS", none, [](Screen& s) { s.video(0x1112, 0x0000); }},
        {"character map B selected by the BIOS", none, [](Screen& s) { s.video(0x1103, 0x0001); }},
        {"the mode set by the BIOS", none, [](Screen& s) { s.video(0x0013); }},
        {"a pixel in mode 13h", [](Screen& s) { s.video(0x0013); },
         [](Screen& s) { s.machine.writeByte(0xA0000 + 321, 15); }},
        {"the cursor blinking off", none, none, kCursorBlinkRefreshes},
        {"characters blinking off", [](Screen& s) { s.machine.writeByte(0xB8001, 0x97); }, none,
         kCharacterBlinkRefreshes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        c.before(s);
        s.letTimePass(1);
        const Picture before = scanOut(s.machine.displayAt(0));
        c.change(s);
        // The result is dropped on purpose: the call makes the machine keep a frame from before
        // the latch point, which must not be handed out again once the register has taken effect.
        s.machine.displayAt(c.refresh);  // looked at before the change can have been latched
        s.letTimePass(2);
        const Picture shown = scanOut(s.machine.displayAt(c.refresh));
        EXPECT_FALSE(shown.pixels == before.pixels) << "the change shows";
        EXPECT_TRUE(shown.pixels == scanOut(s.machine.video(), false, c.refresh).pixels)
            << "the machine's frame is the adapter's state decoded afresh";
    }
}

TEST(Display, BlinksExactlyWhenThePictureChangesByItself) {
    const struct {
        const char* what;
        std::function<void(Screen&)> set;
        bool blinks;
    } cases[] = {
        {"the cursor on", [](Screen&) {}, true},
        {"the cursor off", [](Screen& s) { s.video(0x0100, 0, 0x2000); }, false},
        {"the cursor off, a blinking character",
         [](Screen& s) {
             // Bit 5 of the start line, 0x20 in the high byte, hides the cursor, which leaves the
             // character as the only thing that can blink.
             s.video(0x0100, 0, 0x2000);
             s.machine.writeByte(0xB8001 + 800, 0x87);
         },
         true},
        {"the cursor off, attribute bit 7 brightening",
         [](Screen& s) {
             s.video(0x0100, 0, 0x2000);
             // Attribute bit 7 now selects a bright background, so the same 0x87 that blinks in
             // the case above must stay still.
             s.video(0x1003, 0x0000);
             s.machine.writeByte(0xB8001 + 800, 0x87);
         },
         false},
        {"the cursor shape empty", [](Screen& s) { s.video(0x0100, 0, 0x0E02); }, false},
        {"the display off, the cursor on",
         [](Screen&) {
             platform::inPort(0x3DA);
             platform::outPort(0x3C0, 0x11);
         },
         false},
        {"mode 13h", [](Screen& s) { s.video(0x0013); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        c.set(s);
        s.letTimePass(1);
        // A copy, since the machine goes on to produce other frames in the loop.
        const DisplayFrame first = s.machine.displayAt(0);
        EXPECT_EQ(first.blinks(), c.blinks);
        bool changed = false;
        // Characters go off after kCharacterBlinkRefreshes, so twice that number takes in both the
        // shown and the hidden phase.
        for (std::uint64_t refresh = 1; refresh <= 2 * kCharacterBlinkRefreshes; ++refresh) {
            changed = changed || !(scanOut(s.machine.displayAt(refresh)).pixels ==
                                   scanOut(first).pixels);
        }
        EXPECT_EQ(changed, c.blinks) << "the picture changed within two blinks";
    }
}

// What differs between two decoded frames in what their kind of content shows, the first
// field found ("" when none).
std::string difference(const DisplayFrame& a, const DisplayFrame& b) {
    // Kind and size come first because they decide which of the other fields mean anything.
    // Graphics and blank frames are settled in the switch, and only text goes on to the cell
    // comparison.
    if (a.content != b.content || a.width != b.width || a.height != b.height) return "kind or size";
    switch (a.content) {
        case DisplayFrame::Content::graphics:
            return a.pixels == b.pixels && a.colours == b.colours ? "" : "picture";
        case DisplayFrame::Content::blank:
            return a.geometry == b.geometry && a.overscan == b.overscan ? "" : "blank screen";
        case DisplayFrame::Content::text:
            break;
    }
    if (!(a.geometry == b.geometry)) return "geometry";
    // The numbers of cells are compared here, so the loop below can index both frames by the same
    // counter.
    if (a.gridStart != b.gridStart || a.presetRow != b.presetRow ||
        a.pixelShift != b.pixelShift || a.gridColumns != b.gridColumns ||
        a.gridRows != b.gridRows || a.cells.size() != b.cells.size()) {
        return "placement";
    }
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        if (std::memcmp(&a.cells[i], &b.cells[i], sizeof(TextCell)) != 0) {
            return "cell " + std::to_string(i);
        }
    }
    if (a.palette != b.palette) return "palette";
    if (a.blinkEnabled != b.blinkEnabled || a.charactersShown != b.charactersShown) {
        return "blinking";
    }
    if (a.underlineLine != b.underlineLine) return "underline";
    if (!(a.cursor == b.cursor)) return "cursor";
    if (a.maps != b.maps || a.redefined != b.redefined) return "character maps";
    return "";
}

// The machine keeps its last frame and decodes again only the rows and character maps whose
// bytes changed: after any run of changes its frame is the adapter decoded afresh.
TEST(Display, DecodedInPartItIsTheFrameDecodedWhole) {
    Screen s;
    // The fixed seed repeats the same run of changes with a given standard library, so the change
    // number in a failure message can be found again.
    std::mt19937 random(5);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::function<void()> changes[] = {
        // A few characters and attributes (the marquee, text being typed).
        [&] {
            // The 8000 bytes are two pages of 80 by 25, so some writes fall outside the rows on
            // show. Even addresses hit characters and odd ones attributes.
            for (int n = below(12) + 1; n > 0; --n) {
                s.machine.writeByte(0xB8000 + static_cast<std::uint32_t>(below(8000)),
                                    static_cast<std::uint8_t>(below(256)));
            }
        },
        // A glyph of the loaded font redrawn in text mode (the plane written directly, then a
        // character written for the adapter to note a change).
        [&] {
            // In mode 13h plane 2 holds pixels, not glyphs.
            if (s.machine.video().mode13h) return;
            auto& font = s.machine.video().planes[2];
            font[static_cast<std::size_t>(below(256) * 32 + below(16))] ^= 0x18;
            s.machine.writeByte(0xB8000, static_cast<std::uint8_t>(below(256)));
        },
        // A character changed and changed back: only what it held before shows the change.
        [&] {
            const auto at = 0xB8000 + static_cast<std::uint32_t>(below(4000) * 2);
            const std::uint8_t held = s.machine.readByte(at);
            // Adds 1 to 255, so even after wrapping at 256 the value written differs from the one
            // held.
            s.machine.writeByte(at, static_cast<std::uint8_t>(held + 1 + below(255)));
            s.machine.writeByte(at, held);
        },
        [&] { s.video(0x0200, 0, 0, static_cast<std::uint16_t>(below(25) << 8 | below(80))); },
        [&] { s.video(0x1003, static_cast<std::uint16_t>(below(2))); },
        [&] {
            platform::outPort(0x3C8, static_cast<std::uint8_t>(below(64)));
            for (int i = 0; i < 3; ++i) platform::outPort(0x3C9, static_cast<std::uint8_t>(below(64)));
        },
        [&] { platform::outPortWord(0x3D4, static_cast<std::uint16_t>(below(4) * 80 << 8 | 0x0D)); },
        [&] { platform::outPortWord(0x3D4, static_cast<std::uint16_t>(below(16) << 8 | 0x08)); },
        [&] { s.video(0x1103, static_cast<std::uint16_t>(below(2))); },
        [&] {
            platform::inPort(0x3DA);
            platform::outPort(0x3C0, below(2) ? 0x20 : 0x00);  // the display on or off
        },
        [&] { s.video(below(4) == 0 ? 0x0013 : 0x0003); },
    };
    const int count = static_cast<int>(std::size(changes));
    // A copy, as the machine's own frame is brought up to date in place of the old one.
    DisplayFrame before = s.machine.display();
    for (int n = 0; n < 600; ++n) {
        // Mostly cells; now and then anything else.
        changes[below(2) ? 0 : below(count)]();
        s.letTimePass(1);
        // The number follows the machine's clock, so the blink phases come round during the run
        // along with the changes.
        const std::uint64_t refresh = s.machine.video().frameNumber(s.machine.now());
        const DisplayFrame& kept = s.machine.displayAt(refresh);
        // Both sides use the same refresh number. With different ones, the blink phase alone could
        // make them differ.
        ASSERT_EQ(difference(kept, decodeDisplay(s.machine.video(), false, refresh)), "")
            << "after change " << n;
        // A row's stamp stays only while its cells do.
        if (kept.content != DisplayFrame::Content::text) continue;
        // Reached only by text frames. After a graphics or blank frame the loop moves on without
        // updating the earlier frame, so the next text frame is compared with the last text frame
        // before it.
        ASSERT_EQ(kept.rowStamps.size(), static_cast<std::size_t>(kept.gridRows));
        for (int row = 0; row < kept.gridRows && before.rowStamps.size() == kept.rowStamps.size(); ++row) {
            const auto r = static_cast<std::size_t>(row);
            // A new stamp promises nothing and is passed over. Only a row that kept its stamp must
            // have the same cells as before.
            if (kept.rowStamps[r] != before.rowStamps[r]) continue;
            // Cells are stored row after row, so a row begins at its number times the columns of
            // the grid.
            const auto first = r * static_cast<std::size_t>(kept.gridColumns);
            ASSERT_EQ(std::memcmp(&kept.cells[first], &before.cells[first],
                                  sizeof(TextCell) * static_cast<std::size_t>(kept.gridColumns)), 0)
                << "row " << row << " kept its stamp after change " << n;
        }
        before = kept;
    }
    EXPECT_TRUE(decodeDisplay(s.machine.video(), false, 0).rowStamps.empty())
        << "a frame decoded on its own has no stamps to go by";
}

}  // namespace
}  // namespace qx2
