// The menu driver and the bar, on the issue's own menus: what the user's keys and clicks lead
// to, and what the bar shows on the way.
#include <string>

#include "console/palette.h"
#include "menu_bench.h"

namespace qx2::testing {
namespace {

// A chosen item comes back as the menu's number in the high byte and the item's in the low byte,
// both from 0: 0x0103 is item 3 of Articles. Leaving gives 127.
struct KeyCase {
    const char* name;
    std::vector<std::string_view> keys;
    std::int16_t result;
};

// GoogleTest prints the parameter with this when a case fails; without it the message would fall
// back on a dump of bytes.
std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

class MenusByKeyboard : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MenusByKeyboard, GiveTheirMenuResult) {
    MenuBench bench(vgaWithoutMouse());
    // Only queues the keys. They are played while the menus run below, each when the program waits
    // for input.
    for (auto name : GetParam().keys) bench.play(key(name));
    EXPECT_EQ(bench.runMenusOnMainScreen(), GetParam().result);
    // Checked after each way out, so switching menus, Esc and leaving must all release the screen
    // area saved under an open box.
    EXPECT_EQ(bench.machine.heapInUse(), 0u) << "a SavedRect was not freed";
}

// The first Enter or Down on the bar opens a pull-down and the next Enter chooses: Alt+A, three
// Downs and Enter go from item 0 to item 3, 0x0103. In Info, item 4 is the separator, so four
// Downs end on 5, and Up twice goes from 0 to 5 to 3. Leaving through the bar's Exit entry or
// Alt+E gives 127, while choosing the item in the Exit pull-down gives 0x0500.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenusByKeyboard,
    ::testing::Values(
        KeyCase{"ArticlesItem3", {"Alt+A", "Down", "Down", "Down", "Enter"}, 0x0103},
        KeyCase{"EnterOpensInfo", {"Enter", "Enter"}, 0x0000},
        KeyCase{"DownOpensTheEntry", {"Right", "Down", "Enter"}, 0x0100},
        KeyCase{"LeftOnInfoIsExit", {"Left", "Enter"}, 127},
        KeyCase{"DownOnExitLeaves", {"Left", "Down"}, 127},
        KeyCase{"RightOnExitIsInfo",
                {"Right", "Right", "Right", "Right", "Right", "Right", "Enter", "Enter"}, 0x0000},
        KeyCase{"RightToVgaArt", {"Right", "Right", "Right", "Right", "Enter", "Enter"}, 0x0400},
        KeyCase{"AltI", {"Alt+I", "Enter"}, 0x0000},
        KeyCase{"AltA", {"Alt+A", "Enter"}, 0x0100},
        KeyCase{"AltN", {"Alt+N", "Enter"}, 0x0200},
        KeyCase{"AltV", {"Alt+V", "Enter"}, 0x0300},
        KeyCase{"AltG", {"Alt+G", "Enter"}, 0x0400},
        KeyCase{"AltELeavesFromTheBar", {"Alt+E"}, 127},
        KeyCase{"EscLettersAndOtherKeysDoNothingOnTheBar",
                {"Esc", "a", "V", "Up", "F1", "PgDn", "Enter", "Enter"}, 0x0000},
        KeyCase{"UpOnTheFirstItemGoesToTheLast", {"Alt+A", "Up", "Enter"}, 0x0108},
        KeyCase{"DownOnTheLastItemGoesToTheFirst", {"Alt+A", "Up", "Down", "Enter"}, 0x0100},
        KeyCase{"DownPassesOverTheSeparator",
                {"Alt+I", "Down", "Down", "Down", "Down", "Enter"}, 0x0005},
        KeyCase{"UpPassesOverTheSeparator", {"Alt+I", "Up", "Up", "Enter"}, 0x0003},
        KeyCase{"AltOnTheOpenMenusOwnLetterDoesNothing",
                {"Alt+A", "Alt+A", "Down", "Enter"}, 0x0101},
        KeyCase{"AltOnAnotherLetterSwitches", {"Alt+A", "Alt+V", "Down", "Enter"}, 0x0301},
        KeyCase{"AltELeavesFromAPullDown", {"Alt+G", "Alt+E"}, 127},
        KeyCase{"EscGoesBackToTheBarOnThatEntry", {"Alt+V", "Esc", "Enter", "Enter"}, 0x0300},
        KeyCase{"LeftInArticlesOpensInfo", {"Alt+A", "Left", "Enter"}, 0x0000},
        KeyCase{"RightInVirusesOpensVgaArt", {"Alt+V", "Right", "Enter"}, 0x0400},
        KeyCase{"LeftFromInfoOpensExitAndRightComesBack", {"Enter", "Left", "Right", "Enter"},
                0x0000},
        KeyCase{"ExitPullDownEnterChoosesItsItem", {"Enter", "Left", "Enter"}, 0x0500},
        KeyCase{"ExitPullDownLetterL", {"Enter", "Left", "l"}, 0x0500},
        KeyCase{"ExitPullDownCapitalL", {"Enter", "Left", "L"}, 0x0500},
        KeyCase{"ExitPullDownUpAndDownDoNothing", {"Enter", "Left", "Up", "Down", "Enter"},
                0x0500},
        KeyCase{"ExitPullDownEscGoesBackToTheBarOnExit",
                {"Enter", "Left", "Esc", "Right", "Enter", "Enter"}, 0x0000},
        KeyCase{"ExitPullDownAltE", {"Enter", "Left", "Alt+E"}, 127},
        KeyCase{"ExitPullDownAltISwitchesToInfo", {"Enter", "Left", "Alt+I", "Enter"}, 0x0000}),
    caseName<KeyCase>);

// The cells of bar entry `entry` show `attribute`, the hot letter in the hot colour over it.
void expectBarEntry(int entry, std::uint8_t attribute) {
    const MenuBarItem& item = theMenuBarItems()[entry];
    for (int k = 0; k < item.width; ++k) {
        // The hot letter keeps the cell's background and takes foreground 0x0E: 0x1F becomes 0x1E
        // and 0x9F becomes 0x9E.
        const std::uint8_t expected = k == item.hot ? (attribute & 0xF0) | 0x0E : attribute;
        EXPECT_EQ(attrAt(1, item.column + k), expected) << "entry " << entry << " cell " << k;
    }
}

TEST(MenuBar, LeftFromInfoShowsOnlyTheExitDescription) {
    MenuBench bench(vgaWithoutMouse());
    std::vector<std::uint8_t> before;
    // The checks run later, inside runMenusOnMainScreen, so what they capture by reference has to
    // live until it returns.
    bench.play(check([&] { before = screenBytes(); }));  // the bar, waiting on Info
    bench.play(key("Enter"));
    bench.play(key("Left"));
    bench.play(check([&] {
        expectBarEntry(5, 0x1F);
        expectBarEntry(0, 0x9F);
        // Fills the whole 35-cell field: 9 blanks, 13 characters of text and 13 blanks.
        EXPECT_EQ(textAt(23, 21, 35), "         Doing What???" + std::string(13, ' '));
        // Apart from the bar's highlight and the description field, the screen is as it was.
        auto now = screenBytes();
        // Copies the earlier bytes of one row's cells, `last` included, over the new ones. What is
        // excused this way is the bar and the description, so the comparison still proves that the
        // Info box was erased.
        auto keep = [&](int row, int first, int last) {
            for (int i = (row * 80 + first) * 2; i < (row * 80 + last + 1) * 2; ++i) now[i] = before[i];
        };
        keep(1, 0, 79);
        keep(23, 21, 55);
        EXPECT_EQ(now, before);
    }));
    bench.play(key("Right"));
    bench.play(check([&] {
        expectBarEntry(0, 0x1F);
        expectBarEntry(5, 0x9F);
        EXPECT_EQ(charAt(3, 0), 0xDB) << "the Info box is open again";
    }));
    // Esc closes the box and Alt+E leaves from the bar; without a way out at the end of the
    // script, the menus would go on waiting for input.
    bench.play(key("Esc"));
    bench.play(key("Alt+E"));
    EXPECT_EQ(bench.runMenusOnMainScreen(), 127);
}

TEST(MenuBar, LeavingHighlightsExitAndChoosingHighlightsNothing) {
    MenuBench bench(vgaWithoutMouse());
    bench.play(keys({"Alt+E"}));
    ASSERT_EQ(bench.runMenusOnMainScreen(), 127);
    expectBarEntry(5, 0x1F);
    for (int e = 0; e < 5; ++e) expectBarEntry(e, 0x9F);

    // A second run on the same bench, so the bar starts from what the first left behind: Exit
    // highlighted must give way to nothing highlighted.
    bench.play(keys({"Alt+A", "Down", "Down", "Down", "Enter"}));
    ASSERT_EQ(bench.runMenusOnMainScreen(), 0x0103);
    for (int e = 0; e < 6; ++e) expectBarEntry(e, 0x9F);
    EXPECT_EQ(textAt(23, 21, 35), std::string(35, ' ')) << "the description field is blanked";
    for (int c = 21; c <= 55; ++c) EXPECT_EQ(attrAt(23, c), 0x1F);
}

TEST(MenuBar, StartsOnTheMenuUsedLastAndReopensItsPullDown) {
    MenuBench bench(vgaWithoutMouse());
    bench.play(keys({"Alt+V", "Down", "Down", "Enter"}));
    ASSERT_EQ(bench.runMenusOnMainScreen(), 0x0302);
    // The bar remembers its entry and each pull-down its own item, both from 0.
    EXPECT_EQ(theMenuBar().current, 3);
    EXPECT_EQ(pullDownTable[3]->current, 2);

    // As the main loop does after the article: the Viruses pull-down opens at once on item 2.
    setMenuReopen(3);
    bench.play(check([] {
        // The request is used up by the time the box is open, so it works for one call only.
        EXPECT_EQ(theMenuBar().reopen, -1);
        // Item 0 is on row 4, so item 2 is on row 6. Only the background is compared, as the hot
        // letter has another foreground.
        for (int c = 32; c < 52; ++c) EXPECT_EQ(attrAt(6, c) & 0xF0, 0x10) << c;
    }));
    bench.play(keys({"Enter"}));
    EXPECT_EQ(bench.runMenusOnMainScreen(), 0x0302);

    // Without a reopen the bar waits on Viruses: Enter opens it, on the remembered item.
    bench.play(keys({"Enter", "Up", "Enter"}));
    // The box opens on item 2 and Up moves to item 1, hence 0x0301; starting from item 0 would
    // give another result.
    EXPECT_EQ(bench.runMenusOnMainScreen(), 0x0301);
}

TEST(MenuBar, DrawsTheLabelsOverTheBarRow) {
    MenuBench bench(vgaWithoutMouse());
    bench.play(check([] {
        const char* labels[] = {" Info ", " Articles ", " Interviews ", " Viruses ",
                                " VGA Art ", " Exit "};
        // Each label includes its blanks, so Info covers columns 0 to 5 and Articles starts at 7.
        // Column 6, checked below, belongs to no entry and must keep the bar's plain colour.
        const int columns[] = {0, 7, 18, 31, 41, 74};
        for (int e = 0; e < 6; ++e) {
            const std::string label = labels[e];
            EXPECT_EQ(textAt(1, columns[e], static_cast<int>(label.size())), label);
        }
        expectBarEntry(0, 0x1F);
        for (int e = 1; e < 6; ++e) expectBarEntry(e, 0x9F);
        EXPECT_EQ(attrAt(1, 6), 0x9F);
        EXPECT_EQ(attrAt(1, 79), 0x9F);
    }));
    bench.play(key("Alt+E"));
    EXPECT_EQ(bench.runMenusOnMainScreen(), 127);
}

// ---- The pointer on the bar.

struct BarClick {
    const char* name;
    int pressColumn, pressRow;
    int releaseColumn, releaseRow;
    // For a release that opens nothing, this is the entry left highlighted, which the closing
    // Enter opens.
    std::int16_t entry;  // returned by the bar (an Enter follows when the release opens nothing)
};

std::ostream& operator<<(std::ostream& os, const BarClick& c) { return os << c.name; }

class BarPointer : public ::testing::TestWithParam<BarClick> {};

TEST_P(BarPointer, OpensTheEntryReleasedOn) {
    const BarClick& c = GetParam();
    MenuBench bench;
    // These tests call runMenuBar directly instead of runMenus, so they draw the screen and set up
    // the mouse themselves, with the pointer hidden when the bar starts.
    drawMainScreen();
    mouseInit();
    mouseHide();
    bench.play({cell(c.pressColumn, c.pressRow), press(), cell(c.releaseColumn, c.releaseRow),
                release(), key("Enter")});
    EXPECT_EQ(runMenuBar(&theMenuBar(), theMenuBarItems()), c.entry);
}

// VGA Art covers columns 41 to 49, so 49 still opens it. For ReleaseBetweenLabels the press at
// column 10 highlights Articles, the release at column 6 hits no label, and Enter opens entry 1. A
// press off the bar leaves the starting highlight, entry 0.
INSTANTIATE_TEST_SUITE_P(
    Clicks, BarPointer,
    ::testing::Values(BarClick{"ClickOnArticles", 10, 1, 10, 1, 1},
                      BarClick{"PressOnInfoReleaseOnViruses", 2, 1, 33, 1, 3},
                      BarClick{"ReleaseOnExit", 2, 1, 76, 1, 5},
                      BarClick{"ReleaseOnTheLastCellOfVgaArt", 2, 1, 49, 1, 4},
                      // Empty bar space: the highlight stays where it was and Enter opens it.
                      BarClick{"ReleaseBetweenLabels", 10, 1, 6, 1, 1},
                      BarClick{"ReleaseRightOfVgaArt", 33, 1, 60, 1, 3},
                      BarClick{"ReleaseBelowTheBar", 33, 1, 33, 2, 3},
                      BarClick{"PressAndReleaseOffTheBar", 40, 10, 40, 10, 0}),
    caseName<BarClick>);

TEST(BarPointerTracking, HighlightFollowsThePointerWhileHeld) {
    MenuBench bench;
    drawMainScreen();
    mouseInit();
    mouseHide();
    // Column 20 is in Interviews, entry 2. Column 60 is blank bar, where the highlight stays on
    // the last entry touched, and column 44 is in VGA Art, so the release there returns 4.
    bench.play({cell(2, 1), press(), cell(20, 1), check([] {
                    expectBarEntry(2, 0x1F);
                    expectBarEntry(0, 0x9F);
                }),
                cell(60, 1), check([] { expectBarEntry(2, 0x1F); }), cell(44, 1), release()});
    EXPECT_EQ(runMenuBar(&theMenuBar(), theMenuBarItems()), 4);
}

TEST(BarPointerTracking, APressAndReleaseArrivingTogetherOpenTheEntryPressedOn) {
    MenuBench bench;
    drawMainScreen();
    mouseInit();
    mouseHide();
    // Press and release reach the bar together: the driver keeps the button down until the
    // bar has looked at it, so the release is judged on the cell of the press, not on the
    // program start's (0, 0).
    bench.play({cell(33, 1), [](Machine& m) {
                    // Both changes are made within one step, so the program gets no turn between
                    // them; separate press() and release() steps would let it see the button down
                    // first.
                    m.setMouseButtons(1);
                    m.setMouseButtons(0);
                }});
    EXPECT_EQ(runMenuBar(&theMenuBar(), theMenuBarItems()), 3);
}

TEST(MenuPointer, ChoosingAnItemKeepsThePointerCellForTheNextCall) {
    MenuBench bench;
    // The first click opens Articles from the bar; the second, on row 7 of its box, chooses item
    // 3.
    bench.play({cell(10, 1), press(), release(), cell(12, 7), press(), release()});
    EXPECT_EQ(bench.runMenusOnMainScreen(), 0x0103);
    EXPECT_EQ(savedPointerX, 12);
    EXPECT_EQ(savedPointerY, 7);
    EXPECT_FALSE(bench.machine.mouseHandlerInstalled()) << "the driver is reset after a choice";

    // No pointer movement is scripted before this look, so the cell can only come from the
    // position saved by the previous call.
    bench.play(check([] {
        EXPECT_EQ(mouseState.column, 12);
        EXPECT_EQ(mouseState.row, 7);
    }));
    bench.play(key("Alt+E"));
    EXPECT_EQ(bench.runMenusOnMainScreen(), 127);
    EXPECT_TRUE(bench.machine.mouseHandlerInstalled()) << "leaving does not reset the driver";
}

TEST(MenuPointer, DraggingFromAPullDownOntoAnotherEntryTracksInTheNextOne) {
    MenuBench bench;
    // The button goes down on an Articles item and stays down: reaching column 33 of the bar opens
    // Viruses without a release, and letting go on row 7 there chooses its item 3, 0x0303.
    bench.play({key("Alt+A"), cell(12, 6), press(), cell(33, 1),
                check([] { EXPECT_EQ(charAt(3, 31), 0xDB) << "the Viruses box is open"; }),
                cell(36, 7), release()});
    EXPECT_EQ(bench.runMenusOnMainScreen(), 0x0303);
}

TEST(MenuPointer, ReleasingOnTheExitEntryFromItsPullDownLeaves) {
    MenuBench bench;
    // Left from Info opens the Exit pull-down, and column 76 is on the Exit label. Releasing on
    // the label gives 127, not the 0x0500 of the item in the box.
    bench.play({key("Enter"), key("Left"), cell(76, 1), press(), release()});
    EXPECT_EQ(bench.runMenusOnMainScreen(), 127);
}

// ---- The fade-in at the first bar.

// The 16 text colours as the DAC holds them, red, green and blue each.
std::vector<std::uint8_t> textColours() {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 16; ++i) {
        // Selects the DAC register of text colour i for reading; the three reads that follow
        // return its components. The result is 48 bytes in the order of textPalette, so the two
        // can be compared directly.
        platform::outPort(0x3C7, dacIndexTable[i]);
        for (int c = 0; c < 3; ++c) rgb.push_back(platform::inPort(0x3C9));
    }
    return rgb;
}

// `fades` and `fadeInDoneAfter` are separate because they can differ: a VGA with noVga set keeps
// its colours yet marks the fade-in done, while a CGA keeps its colours and leaves it pending.
struct FadeCase {
    const char* name;
    Adapter adapter;
    std::uint16_t noVga;
    bool fades;
    std::uint16_t fadeInDoneAfter;
};

std::ostream& operator<<(std::ostream& os, const FadeCase& c) { return os << c.name; }

class FirstBar : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FirstBar, FadesInTheTextPaletteOnlyWhenItIsPending) {
    const FadeCase& c = GetParam();
    Personality p = vgaWithoutMouse();
    p.adapter = c.adapter;
    MenuBench bench(p);
    noVga = c.noVga;
    // Has to follow the bench's constructor, which sets the flag to 1, and precede drawMainScreen,
    // whose handling of the palette depends on it.
    fadeInDone = 0;
    drawMainScreen();
    // Taken after the drawing, which may have blacked the colours, so that any change found later
    // comes from the menus. That is why the test calls runMenus itself: runMenusOnMainScreen
    // leaves no room for a look between the two.
    const auto before = textColours();
    bench.play(key("Alt+E"));
    ASSERT_EQ(runMenus(&theMenuBar(), theMenuBarItems(), pullDownTable, pullDownItemTables), 127);
    EXPECT_EQ(fadeInDone, c.fadeInDoneAfter);
    if (c.fades) {
        EXPECT_EQ(textColours(), std::vector<std::uint8_t>(textPalette, textPalette + 48));
    } else {
        EXPECT_EQ(textColours(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, FirstBar,
                         ::testing::Values(FadeCase{"Vga", Adapter::vga, 0, true, 1},
                                           FadeCase{"VgaNoVga", Adapter::vga, 1, false, 1},
                                           FadeCase{"Cga", Adapter::cga, 0, false, 0}),
                         caseName<FadeCase>);

}  // namespace
}  // namespace qx2::testing
