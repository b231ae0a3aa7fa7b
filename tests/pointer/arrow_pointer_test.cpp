// The arrow pointer on EGA and VGA: the re-coded block of cells and the glyphs composed in font
// memory, judged by what the monitor shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "content/content_data.h"
#include "platform/scanout.h"
#include "pointer/arrow_pointer.h"
#include "pointer/mouse.h"
#include "pointer_machine.h"

namespace qx2 {
namespace {

using pointer_test::personalityFor;
using pointer_test::PointerMachine;

// The arrow from its tip down: o background colour, X foreground colour, . the covered pixel.
constexpr const char* kArrowShape[16] = {
    "oo..........", "oXo.........", "oXXo........", "oXXXo.......",
    "oXXXXo......", "oXXXXXo.....", "oXXXXXXo....", "oXXXXXXXo...",
    "oXXXXXXXXo..", "oXXXXXXXo...", "oXXXXXo.....", "oXo.oXXo....",
    ".o..oXXo....", ".....oXXo...", ".....oXXo...", "......oo....",
};

// What the screen must show with the arrow's tip at driver pixel (x, y), made from the picture
// taken before: each arrow pixel in the colours of the cell it falls in, and in 9-dot modes the
// ninth column of every re-coded cell repeating its eighth (codes C0h-DFh do that).
Picture withArrow(const PointerMachine& pc, const Picture& before, int x, int y) {
    Picture expected = before;
    const int charHeight = mouseState.charHeight;
    const int cellWidth = before.width / 80;
    auto at = [&](int x8, int line) -> std::uint32_t& {
        const int screenX = (x8 / 8) * cellWidth + x8 % 8;
        return expected.pixels[static_cast<std::size_t>(line * before.width + screenX)];
    };
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 12; ++j) {
            const int px = x + j;
            const int line = y + i;
            const char kind = kArrowShape[i][j];
            if (kind == '.' || px >= 640 || line >= 25 * charHeight) continue;
            const std::uint8_t attribute = pc.attribute(line / charHeight, px / 8);
            const int index = kind == 'X' ? (attribute & 0x0F) : (attribute >> 4);
            at(px, line) = textColour(pc.machine.video(), false, index);
        }
    }
    if (cellWidth == 9) {
        const int column = x / 8;
        const int row = y / charHeight;
        for (int r = row; r < std::min(row + 3, 25); ++r) {
            for (int c = column; c < std::min(column + 3, 80); ++c) {
                for (int line = r * charHeight; line < (r + 1) * charHeight; ++line) {
                    const std::size_t base = static_cast<std::size_t>(line * before.width + c * 9);
                    expected.pixels[base + 8] = expected.pixels[base + 7];
                }
            }
        }
    }
    return expected;
}

std::string firstDifferences(const Picture& actual, const Picture& expected) {
    std::string report;
    int shown = 0;
    for (std::size_t i = 0; i < actual.pixels.size() && shown < 8; ++i) {
        if (actual.pixels[i] != expected.pixels[i]) {
            report += " (" + std::to_string(i % static_cast<std::size_t>(actual.width)) + "," +
                      std::to_string(i / static_cast<std::size_t>(actual.width)) + ")";
            ++shown;
        }
    }
    return report;
}

TEST(GraphicalPointerAvailable, AnswersWhereTheFontCanBeWritten) {
    struct Case {
        Adapter adapter;
        std::uint16_t available;
    };
    // The MCGA answers the EGA test, but its font is not reachable: no arrow there.
    const Case cases[] = {{Adapter::vga, 1}, {Adapter::vgaMono, 1}, {Adapter::ega, 1},
                          {Adapter::mcga, 0}, {Adapter::cga, 0},    {Adapter::mda, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(adapterName(c.adapter));
        PointerMachine pc(personalityFor(c.adapter));
        EXPECT_EQ(graphicalPointerAvailable(), c.available);
    }
}

struct ArrowCase {
    const char* name;
    Adapter adapter;
    int x, y;  // driver pixels of the arrow's tip
};

class ArrowOnScreenTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowOnScreenTest, ShowsTheArrowOverTheCoveredText) {
    const ArrowCase& c = GetParam();
    PointerMachine pc(personalityFor(c.adapter));
    pc.fillWithText();
    mouseInit();
    ASSERT_EQ(mouseState.graphical, 1);
    const Picture before = pc.picture();

    pc.move(320, 200);  // the driver reports only real moves, so start away from the target
    pc.move(c.x, c.y);
    ASSERT_EQ(mouseState.drawn, 1);
    ASSERT_EQ(mouseState.pixelX, c.x);
    ASSERT_EQ(mouseState.pixelY, c.y);
    const Picture shown = pc.picture();
    const Picture expected = withArrow(pc, before, c.x, c.y);
    ASSERT_EQ(shown.width, expected.width);
    EXPECT_TRUE(shown.pixels == expected.pixels)
        << "first differing pixels:" << firstDifferences(shown, expected);

    // Taken off, the screen is as it was.
    mouseHide();
    EXPECT_TRUE(pc.picture().pixels == before.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ArrowOnScreenTest,
    ::testing::Values(ArrowCase{"vga_origin", Adapter::vga, 0, 0},
                      ArrowCase{"vga_five_pixels_into_column_1", Adapter::vga, 13, 40},
                      ArrowCase{"vga_last_line_of_a_row", Adapter::vga, 100, 16 * 3 - 1},
                      ArrowCase{"vga_column_78", Adapter::vga, 78 * 8 + 7, 23 * 16 + 15},
                      ArrowCase{"vga_last_cell", Adapter::vga, 79 * 8 + 3, 24 * 16 + 9},
                      ArrowCase{"ega_origin", Adapter::ega, 0, 0},
                      ArrowCase{"ega_last_line_of_a_row", Adapter::ega, 13, 14 - 1},
                      ArrowCase{"ega_last_cell", Adapter::ega, 639, 349}),
    [](const ::testing::TestParamInfo<ArrowCase>& p) { return std::string(p.param.name); });

// The reader's screen image with the arrow on each junction of its frame: no other cell of the
// frame may show a piece of the arrow (a frame drawn with the pointer's own codes would).
struct FrameCase {
    const char* name;
    Adapter adapter;
    int row, column;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class ReaderFrameUnderTheArrow : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReaderFrameUnderTheArrow, ShowsOnlyTheArrow) {
    const FrameCase& c = GetParam();
    PointerMachine pc(personalityFor(c.adapter));
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t* cell = content::kReaderScreenImage + (row * 80 + column) * 2;
            pc.setCell(row, column, cell[0], cell[1]);
        }
    }
    mouseInit();
    ASSERT_EQ(mouseState.graphical, 1);
    const Picture before = pc.picture();

    const int x = c.column * 8 + 3;
    const int y = c.row * mouseState.charHeight + mouseState.charHeight / 2;
    pc.move(320, 200);
    pc.move(x, y);
    const Picture expected = withArrow(pc, before, x, y);
    EXPECT_TRUE(pc.picture().pixels == expected.pixels)
        << "first differing pixels:" << firstDifferences(pc.picture(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Junctions, ReaderFrameUnderTheArrow,
    ::testing::Values(FrameCase{"vga_header_left", Adapter::vga, 0, 36},
                      FrameCase{"vga_header_right", Adapter::vga, 0, 69},
                      FrameCase{"vga_scroll_rule", Adapter::vga, 2, 77},
                      FrameCase{"vga_footer", Adapter::vga, 22, 36},
                      FrameCase{"ega_header_left", Adapter::ega, 0, 36},
                      FrameCase{"ega_scroll_rule", Adapter::ega, 2, 77},
                      FrameCase{"ega_footer", Adapter::ega, 22, 36}),
    [](const ::testing::TestParamInfo<FrameCase>& p) { return std::string(p.param.name); });

TEST(ArrowPointer, KeepsTheCoveredDotsLeftOfTheArrow) {
    // A full block under the tip: the five columns left of the arrow stay lit on all 16 lines.
    PointerMachine pc(personalityFor(Adapter::vga));
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) pc.setCell(row, column, 0xDB, 0x1E);
    }
    mouseInit();
    pc.move(13, 0);
    const Picture shown = pc.picture();
    const std::uint32_t lit = textColour(pc.machine.video(), false, 0x0E);
    for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < 5; ++dot) {
            EXPECT_EQ(shown.pixels[static_cast<std::size_t>(line * shown.width + 9 + dot)], lit)
                << "line " << line << " dot " << dot;
        }
    }
}

TEST(ArrowPointer, ReCodesTheBlockAndRestoresTheExactCodes) {
    struct Case {
        int x, y;
        int width, height;  // of the block on screen
    };
    const Case cases[] = {{10 * 8 + 2, 5 * 16 + 3, 3, 3},
                          {78 * 8, 10 * 16, 2, 3},
                          {40 * 8, 23 * 16, 3, 2},
                          {79 * 8 + 7, 24 * 16 + 15, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " y " << c.y);
        PointerMachine pc(personalityFor(Adapter::vga));
        pc.fillWithText();
        mouseInit();
        const std::vector<std::uint8_t> before = pc.textMemory();

        pc.move(c.x, c.y);
        const int column = c.x / 8;
        const int row = c.y / 16;
        std::vector<std::uint8_t> expected = before;
        for (int r = 0; r < c.height; ++r) {
            for (int k = 0; k < c.width; ++k) {
                expected[static_cast<std::size_t>(((row + r) * 80 + column + k) * 2)] =
                    static_cast<std::uint8_t>(208 + 3 * r + k);
            }
        }
        EXPECT_EQ(pc.textMemory(), expected);  // attributes untouched, nothing else written

        pc.move(0, 0);
        pc.move(c.x, c.y);
        EXPECT_EQ(pc.textMemory(), expected);
        mouseHide();
        EXPECT_EQ(pc.textMemory(), before);
    }
}

TEST(ArrowPointer, AnotherCellWithCode208ShowsTheTopLeftPiece) {
    PointerMachine pc(personalityFor(Adapter::vga));
    pc.fillWithText();
    pc.setCell(20, 40, 208, pc.attribute(1, 2));
    mouseInit();
    pc.move(2 * 8 + 3, 16 + 5);
    const Picture shown = pc.picture();
    for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < 9; ++dot) {
            const auto pointerCell = static_cast<std::size_t>((16 + line) * shown.width + 2 * 9 + dot);
            const auto elsewhere = static_cast<std::size_t>((20 * 16 + line) * shown.width + 40 * 9 + dot);
            EXPECT_EQ(shown.pixels[elsewhere], shown.pixels[pointerCell])
                << "line " << line << " dot " << dot;
        }
    }
}

TEST(ArrowPointer, LeavesTheAdapterInTextSettingWithInterruptsAsTheyWere) {
    PointerMachine pc(personalityFor(Adapter::vga));
    mouseInit();
    mouseSetPosition(30, 12);
    ASSERT_EQ(pc.character(12, 30), 208);
    EXPECT_TRUE(pc.machine.interruptFlag());
    const VideoAdapter& video = pc.machine.video();
    EXPECT_EQ(video.sequencer[2], 0x03);
    EXPECT_EQ(video.sequencer[4], 0x03);
    EXPECT_EQ(video.graphics[4], 0x00);
    EXPECT_EQ(video.graphics[5], 0x10);
    EXPECT_EQ(video.graphics[6], 0x0E);
}

}  // namespace
}  // namespace qx2
