#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "frontends/common/display_watch.h"
#include "platform/machine.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

// The frame of refresh `refresh`, decoded afresh.
DisplayFrame frameOf(const VideoAdapter& video, std::uint64_t refresh) {
    return decodeDisplay(video, false, refresh);
}

std::unique_ptr<Machine> vgaMachine() {
    return std::make_unique<Machine>(Personality{}, std::make_unique<VirtualClock>());
}

// The cursor off and bright backgrounds instead of blinking: nothing on screen moves by itself.
void stillScreen(Machine& machine) {
    machine.videoBios().setCursorShape(0x2000);
    machine.videoBios().setBlink(false);
}

TEST(DisplayWatch, AnUntouchedScreenIsNotDrawnAgain) {
    auto machine = vgaMachine();
    stillScreen(*machine);
    DisplayWatch watch;
    EXPECT_TRUE(watch.changed(frameOf(machine->video(), 0)));
    for (std::uint64_t frame = 1; frame < 100; ++frame) {
        ASSERT_FALSE(watch.changed(frameOf(machine->video(), frame))) << "frame " << frame;
    }
    watch.reset();
    EXPECT_TRUE(watch.changed(frameOf(machine->video(), 100)));
}

TEST(DisplayWatch, SeesEveryChangeThatShows) {
    const struct {
        const char* what;
        std::function<void(Machine&)> change;
    } cases[] = {
        {"a character in text memory", [](Machine& m) { m.writeByte(0xB8000, 'Q'); }},
        {"an attribute in text memory", [](Machine& m) { m.writeByte(0xB8001, 0x4E); }},
        {"a DAC colour", [](Machine& m) {
             m.outPort(0x3C8, 0);  // the background's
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
             m.outPort(0x3C0, 0x20);  // the background's
             m.outPort(0x3C0, 0x3F);
         }},
        {"a glyph in the font plane", [](Machine& m) { m.video().planes[2][0x41 * 32 + 3] ^= 0xFF; }},
        {"the mode", [](Machine& m) { m.videoBios().setMode(0x13); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto machine = vgaMachine();
        stillScreen(*machine);
        DisplayWatch watch;
        ASSERT_TRUE(watch.changed(frameOf(machine->video(), 0)));
        c.change(*machine);
        machine->video().advanceTo(machine->now() + machine->video().timing().frame);
        EXPECT_TRUE(watch.changed(frameOf(machine->video(), 1)));
        EXPECT_FALSE(watch.changed(frameOf(machine->video(), 2)));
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
        if (watch.changed(frameOf(video, frame))) {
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
    machine->videoBios().setMode(0x13);
    DisplayWatch watch;
    EXPECT_TRUE(watch.changed(frameOf(machine->video(), 0)));
    for (std::uint64_t frame = 1; frame < 40; ++frame) {
        ASSERT_FALSE(watch.changed(frameOf(machine->video(), frame)));
    }
    machine->writeByte(0xA0000 + 320 * 10 + 5, 15);
    EXPECT_TRUE(watch.changed(frameOf(machine->video(), 41)));
}

// Cell (row, column) of the 80 x 25 text screen.
void putCell(Machine& m, int row, int column, std::uint8_t ch, std::uint8_t attr) {
    m.writeWord(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2),
                static_cast<std::uint16_t>(ch | (attr << 8)));
}

void placeCursor(Machine& m, int row, int column) { m.videoBios().setCursorPosition(0, row, column); }

TEST(DisplayWatch, FindsTheLinesAndPixelsThatChanged) {
    // 9-dot cells, 16 lines to a row, 720 x 400. Each case starts from a still screen shown at
    // refresh 0 (after `before`), changes it and looks at refresh `frame`.
    using Bands = std::vector<LineBand>;
    const auto none = [](Machine&) {};
    const auto cursorOn = [](Machine& m) {
        m.videoBios().setCursorShape(0x0607);
        placeCursor(m, 2, 0);
    };
    const auto blinking = [](Machine& m) {
        m.videoBios().setBlink(true);
        putCell(m, 7, 10, 'B', 0x87);
    };
    const struct {
        const char* what;
        std::function<void(Machine&)> before;
        std::function<void(Machine&)> change;
        std::uint64_t frame;
        bool whole;
        Bands bands;
    } cases[] = {
        {"one cell of the top row", none, [](Machine& m) { putCell(m, 0, 5, 'Q', 0x07); }, 1,
         false, {{0, 16, 45, 9}}},
        {"cells far apart on the bottom row", none,
         [](Machine& m) { putCell(m, 24, 0, 'Q', 0x07); putCell(m, 24, 79, 'Q', 0x07); }, 1,
         false, {{384, 16, 0, 720}}},
        {"an attribute only", none, [](Machine& m) { putCell(m, 3, 1, ' ', 0x70); }, 1, false,
         {{48, 16, 9, 9}}},
        {"two rows apart", none,
         [](Machine& m) { putCell(m, 3, 2, 'Q', 0x07); putCell(m, 10, 4, 'Q', 0x07); }, 1, false,
         {{48, 16, 18, 9}, {160, 16, 36, 9}}},
        {"two rows touching make one band", none,
         [](Machine& m) { putCell(m, 3, 2, 'Q', 0x07); putCell(m, 4, 6, 'Q', 0x07); }, 1, false,
         {{48, 32, 18, 45}}},
        {"memory past the screen", none, [](Machine& m) { m.writeByte(0xB8000 + 4000, 'Q'); }, 1,
         false, {}},
        {"the same character written again", [](Machine& m) { putCell(m, 0, 0, 'Q', 0x07); },
         [](Machine& m) { putCell(m, 0, 0, 'Q', 0x07); }, 1, false, {}},
        {"the cursor moved down", cursorOn, [](Machine& m) { placeCursor(m, 5, 3); }, 1, false,
         {{32, 16, 0, 9}, {80, 16, 27, 9}}},
        {"the cursor blinked off", cursorOn, none, 8, false, {{32, 16, 0, 9}}},
        {"the cursor blinked off and on again", cursorOn, none, 16, false, {}},
        {"blinking characters blinked", blinking, none, 16, false, {{112, 16, 90, 9}}},
        {"blinking characters between blinks", blinking, none, 8, false, {}},
        {"the background's DAC colour", none, [](Machine& m) { m.outPort(0x3C8, 0); m.outPort(0x3C9, 9); },
         1, false, {{0, 400, 0, 720}}},
        {"a DAC colour only a character shows",
         [](Machine& m) {
             for (int cell = 0; cell < 80 * 25; ++cell) putCell(m, cell / 80, cell % 80, ' ', 0x07);
             putCell(m, 12, 3, 'Q', 0x07);
         },
         [](Machine& m) { m.outPort(0x3C8, 7); m.outPort(0x3C9, 9); }, 1, false, {{192, 16, 27, 9}}},
        {"an attribute palette entry no cell uses", none,
         [](Machine& m) { m.inPort(0x3DA); m.outPort(0x3C0, 0x21); m.outPort(0x3C0, 0x3F); }, 1,
         false, {}},
        {"a glyph", none, [](Machine& m) { m.video().planes[2][0x41 * 32 + 3] ^= 0xFF; }, 1, true,
         {}},
        {"the start address", none, [](Machine& m) { m.outPort(0x3D4, 0x0D); m.outPort(0x3D5, 80); },
         1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto machine = vgaMachine();
        stillScreen(*machine);
        c.before(*machine);
        VideoAdapter& video = machine->video();
        video.advanceTo(machine->now() + video.timing().frame);
        DisplayWatch watch;
        ASSERT_TRUE(watch.update(frameOf(video, 0)).whole);
        Picture picture = scanOut(video, false, 0);
        c.change(*machine);
        video.advanceTo(machine->now() + 2 * video.timing().frame);
        const DisplayChange change = watch.update(frameOf(video, c.frame));
        EXPECT_EQ(change.whole, c.whole);
        EXPECT_EQ(change.bands, c.bands);
        // Making only the bands again gives the picture of the new state.
        if (!change.whole) {
            for (const LineBand& band : change.bands) {
                scanOutLines(video, false, c.frame, band.first, band.count, picture);
            }
            EXPECT_TRUE(picture.pixels == scanOut(video, false, c.frame).pixels);
        }
        EXPECT_FALSE(watch.update(frameOf(video, c.frame)).any());
    }
}

TEST(DisplayWatch, ColourStepsRedrawnInPartGiveTheWholePicture) {
    // A fade's steps: the colours change and the cells stay. Only the cells whose dots show a
    // changed colour are redrawn, and the picture made of them is the picture scanned whole, on
    // every adapter whose colours the program sets (DAC, attribute palette), grey on a
    // monochrome monitor included.
    const struct {
        Adapter adapter;
        bool dac;  // the colours are set in the DAC, else in the attribute palette
    } cases[] = {{Adapter::vga, true}, {Adapter::vgaMono, true}, {Adapter::mcga, true},
                 {Adapter::ega, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(adapterName(c.adapter)));
        Personality personality;
        personality.adapter = c.adapter;
        Machine machine(personality, std::make_unique<VirtualClock>());
        stillScreen(machine);
        // Spaces in grey on black (a cleared screen), a few words in other colours, a block of
        // white on blue and one line-graphics cell, whose ninth dot repeats.
        for (int cell = 0; cell < 80 * 25; ++cell) putCell(machine, cell / 80, cell % 80, ' ', 0x07);
        const char* word = "C:\\>";
        for (int i = 0; word[i]; ++i) putCell(machine, 0, i, static_cast<std::uint8_t>(word[i]), 0x07);
        for (int i = 0; i < 6; ++i) putCell(machine, 5, 10 + i, static_cast<std::uint8_t>('a' + i), 0x0E);
        for (int i = 0; i < 4; ++i) putCell(machine, 9, 20 + i, ' ', 0x1F);
        putCell(machine, 14, 40, 0xC4, 0x0C);
        VideoAdapter& video = machine.video();
        const bool mono = isMonochrome(c.adapter);
        std::uint64_t refresh = 1;
        video.advanceTo(refresh * video.timing().frame);
        DisplayWatch watch;
        ASSERT_TRUE(watch.update(decodeDisplay(video, mono, refresh)).whole);
        Picture picture = scanOut(video, mono, refresh);
        int partial = 0;
        for (int step = 1; step <= 6; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            // Colours 1, 7, 14 and 15 step on, the background (0) only at step 3; 12 stays.
            for (const int colour : {0, 1, 7, 14, 15}) {
                if (colour == 0 && step != 3) continue;
                const auto level = static_cast<std::uint8_t>((colour * 4 + step * 7) & 0x3F);
                if (c.dac) {
                    const std::uint8_t entry = c.adapter == Adapter::mcga
                                                   ? static_cast<std::uint8_t>(colour)
                                                   : video.attribute[static_cast<std::size_t>(colour)];
                    machine.outPort(0x3C8, entry);
                    for (int k = 0; k < 3; ++k) machine.outPort(0x3C9, static_cast<std::uint8_t>(level >> k));
                } else {
                    machine.inPort(0x3DA);
                    machine.outPort(0x3C0, static_cast<std::uint8_t>(0x20 | colour));
                    machine.outPort(0x3C0, level);
                }
            }
            ++refresh;
            video.advanceTo(refresh * video.timing().frame);
            const DisplayFrame frame = decodeDisplay(video, mono, refresh);
            const DisplayChange change = watch.update(frame);
            const Picture whole = scanOut(frame);
            if (change.whole) {
                picture = whole;
                continue;
            }
            ++partial;
            for (const LineBand& band : change.bands) {
                scanOutLines(frame, band.first, band.count, picture);
            }
            ASSERT_TRUE(picture.pixels == whole.pixels);
        }
        EXPECT_GT(partial, 0);
    }
}

TEST(DisplayWatch, FindsChangedLinesInMode13hAndUnderPresetRowAndPanning) {
    {
        auto machine = vgaMachine();
        machine->videoBios().setMode(0x13);
        DisplayWatch watch;
        ASSERT_TRUE(watch.update(frameOf(machine->video(), 0)).whole);
        machine->writeByte(0xA0000 + 320 * 10 + 5, 15);
        machine->writeByte(0xA0000 + 320 * 10 + 300, 15);
        machine->writeByte(0xA0000 + 320 * 11 + 7, 15);
        EXPECT_EQ(watch.update(frameOf(machine->video(), 1)).bands, (std::vector<LineBand>{{10, 2, 5, 296}}));
    }
    // Preset row 3 lifts row 1 to lines 13-28; panning by 2 moves every cell 3 dots left.
    auto machine = vgaMachine();
    stillScreen(*machine);
    machine->outPort(0x3D4, 0x08);
    machine->outPort(0x3D5, 3);
    machine->inPort(0x3DA);
    machine->outPort(0x3C0, 0x33);
    machine->outPort(0x3C0, 0x02);
    machine->outPort(0x3C0, 0x20);
    VideoAdapter& video = machine->video();
    video.advanceTo(machine->now() + 2 * video.timing().frame);
    DisplayWatch watch;
    ASSERT_TRUE(watch.update(frameOf(video, 0)).whole);
    const struct {
        int row, column;
        LineBand band;
    } cells[] = {
        {1, 5, {13, 16, 42, 9}},
        {0, 79, {0, 13, 708, 9}},
        {0, 0, {0, 13, 0, 6}},
        // Column 0 of a row shows at the end of the row above too, panned in from the right:
        // lines 13-28 change at the right, 29-44 at the left, and touching lines make one band.
        {2, 0, {13, 32, 0, 720}},
    };
    std::uint64_t frame = 1;
    for (const auto& c : cells) {
        putCell(*machine, c.row, c.column, 'Q', 0x07);
        const std::vector<LineBand> bands = watch.update(frameOf(video, frame++)).bands;
        EXPECT_EQ(bands, std::vector<LineBand>{c.band}) << c.row << "," << c.column;
    }
}

TEST(DisplayWatch, GoingByTheDecodersStampsFindsWhatComparingFinds) {
    // The machine's own frames carry stamps for the rows and maps it did not decode again; a
    // watch that trusts them must find the same changes as one that compares every byte.
    auto machine = vgaMachine();
    Machine& m = *machine;
    std::mt19937 random(7);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::function<void()> changes[] = {
        [&] {
            for (int n = below(6) + 1; n > 0; --n) {
                m.writeByte(0xB8000 + static_cast<std::uint32_t>(below(4000)),
                            static_cast<std::uint8_t>(below(256)));
            }
        },
        [&] {  // a glyph redrawn, then a character written for the adapter to see a change
            if (m.video().mode13h) return;
            m.video().planes[2][static_cast<std::size_t>(below(256) * 32 + below(16))] ^= 0x3C;
            m.writeByte(0xB8000, static_cast<std::uint8_t>(below(256)));
        },
        [&] {
            m.outPort(0x3C8, static_cast<std::uint8_t>(below(64)));
            for (int i = 0; i < 3; ++i) m.outPort(0x3C9, static_cast<std::uint8_t>(below(64)));
        },
        [&] { m.videoBios().setCursorShape(below(2) ? 0x2000 : 0x0607); },
        [&] { m.videoBios().setMode(below(4) == 0 ? 0x13 : 0x03); },
    };
    DisplayWatch stamped, comparing;
    std::uint64_t refresh = 1;
    int partial = 0;
    for (int n = 0; n < 400; ++n) {
        changes[below(3) ? 0 : below(static_cast<int>(std::size(changes)))]();
        refresh += 1 + static_cast<std::uint64_t>(below(3));
        const DisplayFrame& frame = m.displayAt(refresh);
        DisplayFrame unstamped = frame;
        unstamped.rowStamps.clear();
        unstamped.mapStamps = {};
        const DisplayChange byStamps = stamped.update(frame);
        const DisplayChange byBytes = comparing.update(unstamped);
        ASSERT_EQ(byStamps.whole, byBytes.whole) << "after change " << n;
        ASSERT_EQ(byStamps.bands, byBytes.bands) << "after change " << n;
        partial += !byStamps.whole && byStamps.any();
    }
    EXPECT_GT(partial, 100);
}

}  // namespace
}  // namespace qx2
