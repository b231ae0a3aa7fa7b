// Text drawing primitives.
#include <gtest/gtest.h>

#include "console/text.h"
#include "console_fixture.h"

namespace qx2 {
namespace {

using testing::ConsoleFixture;

// Runs the text primitives on the fixture's machine and checks what they leave in screen memory,
// the cursor, the keyboard buffer and the video registers. A test that touches the machine builds
// a ConsoleFixture of its own, so no state passes from one test to the next. It then sets up the
// cursor or a cell, calls a primitive and reads the result back, a cell being a character byte
// followed by its attribute byte.
TEST(Teletype, LineFeedStartsTheNextLineAndKeepsAttributes) {
    ConsoleFixture pc;
    // The odd byte of the cell is its attribute. 4Eh is planted where 'b' will land, so a teletype
    // that wrote attributes would be caught.
    pc.machine.writeByte(pc.cellAddress(5, 0) + 1, 0x4E);
    setCursor(4, 10);
    teletypeString("a\nb");
    EXPECT_EQ(pc.charAt(4, 10), 'a');
    EXPECT_EQ(pc.charAt(5, 0), 'b');
    EXPECT_EQ(pc.attrAt(5, 0), 0x4E);
    EXPECT_EQ(pc.attrAt(4, 10), 0x07);
}

TEST(WriteString, FinalLineFeedEndsAtColumnZeroAndInnerOneKeepsTheColumn) {
    ConsoleFixture pc;
    setCursor(2, 6);
    writeString("ab\n", 0x1F);
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{3, 0}));
    EXPECT_EQ(pc.attrAt(2, 7), 0x1F);
    setCursor(10, 6);
    // From column 6, "ab" leaves the cursor at column 8; the inner line feed moves down only, so
    // "cd" fills columns 8 and 9 of row 11 and the cursor ends at 10.
    writeString("ab\ncd", 0x2F);
    EXPECT_EQ(pc.charAt(11, 8), 'c');
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{11, 10}));
}

TEST(Text, EmptyStringsWriteNothingAndKeepTheCursor) {
    ConsoleFixture pc;
    setCursor(7, 7);
    const auto before = pc.screenBytes();
    writeString("", 0x1F);
    teletypeString("");
    EXPECT_EQ(pc.screenBytes(), before);
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{7, 7}));
}

TEST(FillAttribute, OneCellAndTheEmptyRectangle) {
    ConsoleFixture pc;
    const auto before = pc.screenBytes();
    fillAttribute(0x5A, 3, 4, 3, 4);
    auto after = pc.screenBytes();
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(pc.attrAt(3, 4), 0x5A);
    // Both corners are inclusive, so a bottom row above the top row (4 against 5) means no cells
    // at all.
    fillAttribute(0x11, 5, 0, 4, 79);
    EXPECT_EQ(pc.screenBytes(), after);
}

TEST(DrawFrame, HalfBlocksOnTheOuterEdges) {
    ConsoleFixture pc;
    drawFrame(6, 25, 12, 54, 0x91);
    for (auto [row, column] : {std::pair{6, 25}, {6, 54}, {12, 25}, {12, 54}}) {
        EXPECT_EQ(pc.charAt(row, column), 219);
    }
    // Corners are full blocks, so the edges between them hold columns 26 to 53 (28 cells) and rows
    // 7 to 11 (5 cells). Counting over the whole row and column also catches strays outside the
    // frame.
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int column = 0; column < 80; ++column) {
        top += pc.charAt(6, column) == 223;
        bottom += pc.charAt(12, column) == 220;
    }
    for (int row = 0; row < 25; ++row) {
        left += pc.charAt(row, 25) == 221;
        right += pc.charAt(row, 54) == 222;
    }
    EXPECT_EQ(top, 28);
    EXPECT_EQ(bottom, 28);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(right, 5);
    EXPECT_EQ(pc.attrAt(9, 54), 0x91);
    EXPECT_EQ(pc.charAt(9, 40), ' ');  // the inside is left alone

    drawFrame(0, 0, 2, 1, 0x07);  // the smallest frame: one cell on each side edge
    EXPECT_EQ(pc.charAt(1, 0), 221);
    EXPECT_EQ(pc.charAt(1, 1), 222);
    EXPECT_EQ(pc.charAt(0, 1), 219);
}

TEST(FoldLetter, SetsBitFive) {
    // The bit is set without asking for a letter: 80h becomes A0h and '@' (40h) becomes '`' (60h).
    const std::pair<int, int> cases[] = {{'A', 'a'}, {'a', 'a'}, {'5', '5'}, {0x80, 0xA0}, {'@', '`'}};
    for (auto [in, out] : cases) EXPECT_EQ(foldLetter(static_cast<std::uint8_t>(in)), out) << in;
}

TEST(FillAndCopyScreen, EveryCellAndExactlyFourThousandBytes) {
    ConsoleFixture pc;
    setCursor(3, 3);
    fillScreen(0x0F20);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(pc.machine.readWord(pc.cellAddress(0, 0) + static_cast<std::uint32_t>(i * 2)), 0x0F20);
    }
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{3, 3}));
    // A guard byte just past the 2000 cells of two bytes shows a copy that runs too far.
    pc.machine.writeByte(pc.cellAddress(0, 0) + 4000, 0x77);
    std::vector<std::uint8_t> image(4000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    copyScreen(image.data());
    EXPECT_EQ(pc.screenBytes(), image);
    EXPECT_EQ(pc.machine.readByte(pc.cellAddress(0, 0) + 4000), 0x77);
}

TEST(FlushKeyboard, EmptiesTheBufferAndReturnsAtOnceWhenEmpty) {
    ConsoleFixture pc;
    // The buffer is still empty here; a flush that waited for a key would hang the test.
    flushKeyboard();
    pc.machine.pressKey(0x1E, 'a');
    pc.machine.pressKey(0x48, 0);
    flushKeyboard();
    EXPECT_TRUE(pc.machine.keyboardBufferEmpty());
}

TEST(CursorShape, HiddenAndRestored) {
    ConsoleFixture pc;
    setCursorShape(0x2000);
    EXPECT_TRUE(pc.machine.video().crtc[0x0A] & 0x20);
    setCursorShape(0x0607);
    Regs r;
    r.ax = 0x0300;
    platform::interrupt(0x10, r);
    EXPECT_EQ(r.cx, 0x0607);
}

}  // namespace
}  // namespace qx2
