// The terminal's screen built frame after frame, only the changed rows again: after any run of
// changes it must be the screen built whole from the same frame, and the renderer told which
// rows changed must send the same bytes as one that compares every cell.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "frontends/terminal/cell_renderer.h"
#include "frontends/terminal/screen_builder.h"
#include "frontends/terminal/screen_model.h"
#include "platform/display_frame.h"

namespace qx2::terminal {
namespace {

constexpr int kColumns = 80, kRows = 25;

// An 80x25 text frame as the display decodes it: a grid one row and two columns larger, and the
// pointer's codes with glyphs of their own in both character maps.
DisplayFrame textFrame() {
    DisplayFrame frame;
    frame.content = DisplayFrame::Content::text;
    frame.width = kColumns * 9;
    frame.height = kRows * 16;
    frame.gridColumns = kColumns + 2;
    frame.gridRows = kRows + 1;
    frame.cells.resize(static_cast<std::size_t>(frame.gridColumns * frame.gridRows));
    for (auto& map : frame.redefined) {
        for (int i = 0; i < kArrowBlockSize * kArrowBlockSize; ++i) map.set(kArrowFirstCode + i);
    }
    return frame;
}

class Changes {
public:
    explicit Changes(unsigned seed) : random_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::uint32_t colour() { return static_cast<std::uint32_t>(below(16)) * 0x111111u; }

    TextCell& anyCell(DisplayFrame& frame) {
        return frame.cells[static_cast<std::size_t>(below(static_cast<int>(frame.cells.size())))];
    }

    // A character, often one of the pointer's codes, with new colours.
    void writeCell(TextCell& cell) {
        cell.formerCode = cell.code;
        cell.code = static_cast<std::uint8_t>(below(3) == 0 ? kArrowFirstCode + below(9)
                                                            : 0x20 + below(224));
        cell.attribute = static_cast<std::uint8_t>(below(256));
        cell.map = static_cast<std::uint8_t>(below(2));
        cell.fg = colour();
        cell.bg = colour();
        cell.underline = below(8) == 0;
    }

    // The arrow pointer's block somewhere, clipped by the grid's edges.
    void drawPointer(DisplayFrame& frame) {
        const int top = below(frame.gridRows), left = below(frame.gridColumns);
        for (int dr = 0; dr < kArrowBlockSize && top + dr < frame.gridRows; ++dr) {
            for (int dc = 0; dc < kArrowBlockSize && left + dc < frame.gridColumns; ++dc) {
                TextCell& cell = frame.cells[static_cast<std::size_t>(
                    (top + dr) * frame.gridColumns + left + dc)];
                cell.formerCode = static_cast<std::uint8_t>(0x41 + below(26));
                cell.code = static_cast<std::uint8_t>(kArrowFirstCode + dr * kArrowBlockSize + dc);
            }
        }
    }

    // The cursor to one of a few places, so that it comes back to where it was.
    void moveCursor(DisplayFrame& frame) {
        for (auto& cell : frame.cells) cell.cursor = false;
        frame.cells[static_cast<std::size_t>(below(2) * 300 + below(2) * 20 + 10)].cursor = true;
    }

    // One frame's worth of change: mostly a few cells (a marquee, text under the pointer), now
    // and then the pointer, the cursor, the scrolling, the glyphs or the terminal's height.
    void step(DisplayFrame& frame, int& terminalRows) {
        switch (below(16)) {
            case 0: drawPointer(frame); break;
            case 1:
            case 8: moveCursor(frame); break;
            case 2: frame.cursor.visible = !frame.cursor.visible; break;
            case 3: frame.presetRow = below(3) * 8; break;
            case 4: frame.pixelShift = below(9); break;
            case 5: frame.redefined[below(2)].flip(static_cast<std::size_t>(kArrowFirstCode + below(9))); break;
            case 6: terminalRows = terminalRows == kRows ? kRows - 1 : kRows; break;
            case 7: break;  // written to, but nothing to see
            default:
                for (int n = below(20) + 1; n > 0; --n) writeCell(anyCell(frame));
                break;
        }
    }

private:
    std::mt19937 random_;
};

// Gives the rows that differ from `before` new stamps, as the decoder does.
void stampChangedRows(const DisplayFrame& before, DisplayFrame& frame, std::uint64_t& next) {
    frame.rowStamps.resize(static_cast<std::size_t>(frame.gridRows), 0);
    for (int row = 0; row < frame.gridRows; ++row) {
        const auto first = static_cast<std::size_t>(row * frame.gridColumns);
        if (frame.rowStamps[static_cast<std::size_t>(row)] != 0 &&
            std::memcmp(&before.cells[first], &frame.cells[first],
                        sizeof(TextCell) * static_cast<std::size_t>(frame.gridColumns)) == 0) {
            continue;
        }
        frame.rowStamps[static_cast<std::size_t>(row)] = next++;
    }
}

// Frames with the decoder's row stamps and frames without them (compared cell by cell).
TEST(TerminalScreenBuilder, RowByRowEqualsTheWholeScreenFrameAfterFrame) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        const bool stamped = seed > 2;
        SCOPED_TRACE("seed " + std::to_string(seed) + (stamped ? ", rows stamped" : ""));
        Changes changes(seed);
        DisplayFrame frame = textFrame();
        for (int i = 0; i < 6; ++i) changes.drawPointer(frame);
        std::uint64_t nextStamp = 1;
        if (stamped) stampChangedRows(frame, frame, nextStamp);
        int terminalRows = kRows;
        ScreenBuilder builder;
        CellRenderer toldRenderer(ColourMode::truecolor), comparingRenderer(ColourMode::truecolor);
        for (int n = 0; n < 1500; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            if (n > 0) {
                const DisplayFrame before = frame;
                changes.step(frame, terminalRows);
                if (stamped) stampChangedRows(before, frame, nextStamp);
            }
            ScreenModel whole;
            buildScreen(frame, kColumns, terminalRows, whole);
            const ScreenModel& built = builder.build(frame, kColumns, terminalRows);
            ASSERT_EQ(built, whole);
            ASSERT_EQ(toldRenderer.frame(built, kColumns, terminalRows, &builder.changes()),
                      comparingRenderer.frame(whole, kColumns, terminalRows));
        }
    }
}

// The screen changes shape, mode or content kind between frames: each is built whole again.
TEST(TerminalScreenBuilder, NewShapesAndModesAreBuiltWhole) {
    DisplayFrame text = textFrame();
    Changes changes(7);
    for (int i = 0; i < 300; ++i) changes.writeCell(changes.anyCell(text));
    DisplayFrame blank = text;
    blank.content = DisplayFrame::Content::blank;
    blank.overscan = 0x0000AA;
    DisplayFrame tall = text;  // 50 rows of 8 scan lines
    tall.geometry.charHeight = 8;
    tall.gridRows = 51;
    tall.cells.resize(static_cast<std::size_t>(tall.gridColumns * tall.gridRows));
    DisplayFrame picture;
    picture.content = DisplayFrame::Content::graphics;
    picture.width = 320;
    picture.height = 200;
    picture.pixels.assign(320 * 200, 1);
    picture.colours[1] = 0x3366CC;

    const DisplayFrame* sequence[] = {&text, &blank, &text, &tall, &text, &picture, &text};
    ScreenBuilder builder;
    for (const DisplayFrame* frame : sequence) {
        ScreenModel whole;
        buildScreen(*frame, kColumns, kRows, whole);
        EXPECT_EQ(builder.build(*frame, kColumns, kRows), whole);
        EXPECT_TRUE(builder.changes().all);
    }
    // The same frame again: nothing to build, nothing to send.
    builder.build(text, kColumns, kRows);
    EXPECT_FALSE(builder.changes().all);
    for (int row = 0; row < kRows; ++row) EXPECT_FALSE(builder.changes().row(row)) << row;
}

}  // namespace
}  // namespace qx2::terminal
