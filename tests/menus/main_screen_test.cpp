// The main screen behind the menus, drawn from the image.
#include <string>

#include "console/palette.h"
#include "console/text.h"
#include "content/content_data.h"
#include "menu_bench.h"

namespace qx2::testing {
namespace {

// Both column bounds are inclusive; without them the whole 80-column row is checked.
void expectRow(int row, std::uint8_t character, std::uint8_t attribute, int first = 0,
               int last = 79) {
    for (int c = first; c <= last; ++c) {
        EXPECT_EQ(charAt(row, c), character) << "row " << row << " column " << c;
        EXPECT_EQ(attrAt(row, c), attribute) << "row " << row << " column " << c;
    }
}

TEST(MainScreen, DrawsTheFinishedRowsOverTheImage) {
    MenuBench bench(vgaWithoutMouse());
    drawMainScreen();
    expectRow(0, 0xDC, 0x08, 0, 25);
    EXPECT_EQ(textAt(0, 26, 19), " Hollow Lantern #2 ");
    for (int c = 26; c <= 44; ++c) EXPECT_EQ(attrAt(0, c), 0x8F);
    expectRow(0, 0xDC, 0x08, 45, 79);
    expectRow(1, ' ', 0x9F);
    expectRow(2, 0xDF, 0x08);
    // A row is 80 cells of two bytes, so 160 bytes: offsets 480 to 3519 are rows 3 to 21. The rows
    // above and below are compared with fixed values instead of the image.
    for (int i = 3 * 160; i < 22 * 160; ++i) {
        ASSERT_EQ(platform::peekByte(screenState.screen.segment, static_cast<std::uint16_t>(i)),
                  content::kMainScreenImage[i])
            << "logo byte " << i;
    }
    expectRow(22, 0xDC, 0x08);
    expectRow(23, ' ', 0x9F, 0, 17);
    EXPECT_EQ(textAt(23, 18, 3), "\xB0\xB1\xB2");
    for (int c = 18; c <= 20; ++c) EXPECT_EQ(attrAt(23, c), 0x91);
    expectRow(23, ' ', 0x1F, 21, 55);
    EXPECT_EQ(textAt(23, 56, 3), "\xB2\xB1\xB0");
    for (int c = 56; c <= 58; ++c) EXPECT_EQ(attrAt(23, c), 0x91);
    expectRow(23, ' ', 0x9F, 59, 79);
    expectRow(24, 0xDF, 0x08);
}

TEST(MainScreen, GivesTheSameCellsWhateverWasOnTheScreen) {
    MenuBench bench(vgaWithoutMouse());
    drawMainScreen();
    const auto first = screenBytes();
    // Covers the screen with other contents, so a cell that the second drawing failed to write
    // would differ from the first.
    fillScreen(0x4E41);
    drawMainScreen();
    EXPECT_EQ(screenBytes(), first);
}

TEST(MainScreen, EveryDescriptionFieldLiesOnTheBlankCellsBetweenTheShadings) {
    MenuBench bench(vgaWithoutMouse());
    drawMainScreen();
    for (int k = 0; k < 6; ++k) {
        const PullDown& pd = *pullDownTable[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(pd.descRow, 23);
        // In this row 0xB2 stands only at columns 20 and 56, so the two checks together pin each
        // field to columns 21 to 55, 35 cells.
        EXPECT_EQ(charAt(23, pd.descColumn - 1), 0xB2);
        EXPECT_EQ(charAt(23, pd.descColumn + pd.descWidth), 0xB2);
        expectRow(23, ' ', pd.descAttr, pd.descColumn, pd.descColumn + pd.descWidth - 1);
    }
}

TEST(MainScreen, HidesTheCursor) {
    MenuBench bench(vgaWithoutMouse());
    drawMainScreen();
    EXPECT_EQ(bench.machine.bdaWord(bda::kCursorEnd), 0x2000);
}

struct BlackCase {
    std::uint16_t fadeInDone, noVga;
    bool black;
};

class MainScreenColours : public ::testing::TestWithParam<BlackCase> {};

TEST_P(MainScreenColours, AreBlackedOutOnlyWhileTheFadeInIsPending) {
    MenuBench bench(vgaWithoutMouse());
    // Set after the bench is built, because its constructor marks the fade-in as done.
    fadeInDone = GetParam().fadeInDone;
    noVga = GetParam().noVga;
    // Loads the lit colours first, so that black afterwards can only be the work of
    // drawMainScreen.
    setTextPalette(textPalette);
    drawMainScreen();
    int lit = 0;
    for (int i = 0; i < 16; ++i) {
        // Writing a register number to 0x3C7 selects it for reading; three reads of 0x3C9 then
        // give its red, green and blue. The sum is zero only if all 48 components are.
        platform::outPort(0x3C7, dacIndexTable[i]);
        for (int c = 0; c < 3; ++c) lit += platform::inPort(0x3C9);
    }
    EXPECT_EQ(lit == 0, GetParam().black);
}

// Black needs both flags clear; either one set leaves the colours lit.
INSTANTIATE_TEST_SUITE_P(Flags, MainScreenColours,
                         ::testing::Values(BlackCase{0, 0, true}, BlackCase{1, 0, false},
                                           BlackCase{0, 1, false}));

}  // namespace
}  // namespace qx2::testing
