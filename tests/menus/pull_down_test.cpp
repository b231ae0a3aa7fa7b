// The pull-downs: what they return for keys and clicks, that every close puts back exactly the
// cells they covered, their saved rectangles, and the two ways they end the program.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "menu_bench.h"
#include "services/marquee.h"

namespace qx2::testing {
namespace {

// The pull-down of bar entry `menu`, opened over the main screen as the driver opens it: the
// bar's records in MenuState and the pointer hidden.
class PullDownBench : public MenuBench {
public:
    // runPullDown is passed only the pull-down and its items. What it knows of the bar and of the
    // open entry comes from menuState, so these fields are set before any open().
    explicit PullDownBench(int menu, const Personality& p = vgaWithMouse()) : MenuBench(p) {
        drawMainScreen();
        mouseInit();
        mouseHide();
        menuState.bar = &theMenuBar();
        menuState.barItems = theMenuBarItems();
        menuState.openMenu = static_cast<std::int16_t>(menu);
    }
    // Does not touch menuState.openMenu, so `menu` has to be the entry the bench was built with.
    std::int16_t open(int menu) { return runPullDown(pullDownTable[menu], pullDownItemTables[menu]); }
    // For pull-downs built inside a test. The bar still counts the constructor's entry as the open
    // one.
    std::int16_t open(PullDown& pd, PullDownItem* items) { return runPullDown(&pd, items); }
};

// The screen with the description field (row 23, columns 21-55) left out: the one part a
// closed pull-down leaves to the driver.
std::vector<std::uint8_t> withoutDescription(std::vector<std::uint8_t> bytes) {
    // A cell is two bytes, character and attribute, so the loop blanks bytes 3722 to 3791: 70
    // bytes for 35 cells.
    for (int i = (23 * 80 + 21) * 2; i < (23 * 80 + 56) * 2; ++i) bytes[i] = 0;
    return bytes;
}

// ---- Every close restores what it covered.

struct CloseWay {
    const char* name;
    // A function instead of a ready list, because some ways depend on the pull-down's position,
    // item count or hot letter. It is called inside the test body, once the bench exists, and not
    // while kCloseWays is being initialised.
    std::function<std::vector<Step>(int menu)> steps;
};

std::ostream& operator<<(std::ostream& os, const CloseWay& w) { return os << w.name; }

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
const CloseWay kCloseWays[] = {
    {"Esc", [](int) { return keys({"Esc"}); }},
    {"Enter", [](int) { return keys({"Down", "Enter"}); }},
    {"Left", [](int) { return keys({"Left"}); }},
    {"Right", [](int) { return keys({"Up", "Right"}); }},
    {"AltE", [](int) { return keys({"Alt+E"}); }},
    {"AltI", [](int) { return keys({"Alt+I", "Esc"}); }},  // Info's own letter does nothing
    {"HotLetter",
     [](int menu) {
         const PullDown& pd = *pullDownTable[menu];
         // Taking the last item makes a pull-down with several items close on another item than
         // the first, where it opened.
         const PullDownItem& last = pullDownItemTables[menu][pd.count - 1];
         return std::vector<Step>{character(static_cast<std::uint8_t>(last.title[last.hot]))};
     }},
    {"ClickOutside", [](int) { return std::vector<Step>{cell(70, 16), press(), release()}; }},
    {"ClickOnAnItem",
     [](int menu) {
         const PullDown& pd = *pullDownTable[menu];
         // The last item's row is row + count - 1. For Articles, with 9 items from row 4, that is
         // row 12; column + 2 is column 10, clear of the leading blank on which a release does not
         // count.
         return std::vector<Step>{cell(pd.column + 2, pd.row + pd.count - 1), press(), release()};
     }},
    {"DragOntoTheBar",
     [](int menu) {
         // The drag must end on a different entry than the open one. Entry 2 serves for the other
         // menus, and menu 2 itself uses entry 3. There is no release step, because the pull-down
         // returns while the button is still down.
         const MenuBarItem& other = theMenuBarItems()[menu == 2 ? 3 : 2];
         return std::vector<Step>{cell(70, 16), press(), cell(other.column + 1, 1)};
     }},
};

class ClosingAPullDown : public ::testing::TestWithParam<std::tuple<int, CloseWay>> {};

// The check is queued ahead of the closing steps, so it runs while the pull-down is open and sees
// the saved block on the heap. After open() returns, the screen must match the copy taken before
// and the heap must be empty, whichever way the pull-down was closed.
TEST_P(ClosingAPullDown, RestoresExactlyTheCellsItCovered) {
    const int menu = std::get<0>(GetParam());
    PullDownBench bench(menu);
    const auto before = screenBytes();
    const PullDown& pd = *pullDownTable[menu];
    bench.play(check([&] {
        // The saved area reaches one cell beyond the items at the top and left, for the frame, and
        // two at the bottom and right, for frame and shadow. For Articles (row 4, column 8, 9
        // items, width 27) the corners are 3, 7 and 14, 36.
        EXPECT_EQ(bench.machine.heapInUse(),
                  savedRectBytes(pd.row - 1, pd.column - 1, pd.row + pd.count + 1,
                                 pd.column + pd.width + 1));
        // Rows 3 and below: the pointer, shown now, still covers cells at the top left corner.
        const auto now = withoutDescription(screenBytes());
        const auto then = withoutDescription(before);
        // 480 bytes are the three rows 0 to 2, at 160 bytes a row.
        const bool same = std::equal(now.begin() + 480, now.end(), then.begin() + 480);
        if (pd.boxed) {
            EXPECT_FALSE(same) << "the box is drawn";
        } else {
            EXPECT_TRUE(same) << "the Exit pull-down draws nothing but its description";
        }
    }));
    bench.play(std::get<1>(GetParam()).steps(menu));
    bench.open(menu);
    // This time rows 0 to 2 are compared as well, so the pointer must have left the screen again
    // by the time runPullDown returns.
    EXPECT_EQ(withoutDescription(screenBytes()), withoutDescription(before));
    EXPECT_EQ(bench.machine.heapInUse(), 0u);
}

// Six menus times ten ways give 60 tests, with names such as "Menu3Esc".
INSTANTIATE_TEST_SUITE_P(
    EveryMenu, ClosingAPullDown,
    ::testing::Combine(::testing::Range(0, 6), ::testing::ValuesIn(kCloseWays)),
    [](const ::testing::TestParamInfo<std::tuple<int, CloseWay>>& p) {
        return "Menu" + std::to_string(std::get<0>(p.param)) + std::get<1>(p.param).name;
    });

// ---- The saved rectangle.

TEST(SavedRect, ArticlesCoversTwelveRowsOfThirtyCellsInA725ByteBlock) {
    PullDownBench bench(1);
    const auto before = screenBytes();
    bench.play(check([&] {
        EXPECT_EQ(bench.machine.heapInUse(), 725u);
        // The address is good only while the pull-down is open, which is why the block is examined
        // inside the check and not after open() has returned.
        const FarPtr block = menuState.savedRect;
        std::uint8_t header[4];
        platform::copyFromMemory(header, block, 4);
        // The header holds top row, left column, bottom row and right column, both ends included:
        // 14 - 3 + 1 = 12 rows and 36 - 7 + 1 = 30 columns.
        EXPECT_EQ(header[0], 3);
        EXPECT_EQ(header[1], 7);
        EXPECT_EQ(header[2], 14);
        EXPECT_EQ(header[3], 36);
        // The cells as they were before the box was drawn, row by row.
        std::vector<std::uint8_t> cells(12 * 30 * 2);
        // The cells follow the four header bytes. They take 12 * 30 * 2 = 720 bytes, so header and
        // cells use 724 of the block's 725.
        platform::copyFromMemory(cells.data(),
                                 FarPtr{static_cast<std::uint16_t>(block.offset + 4), block.segment},
                                 cells.size());
        for (int r = 0; r < 12; ++r) {
            for (int c = 0; c < 60; ++c) {
                // Row r of the block is screen row 3 + r, and its first byte belongs to column 7,
                // hence the 14 bytes added to the start of the screen row.
                ASSERT_EQ(cells[r * 60 + c], before[(3 + r) * 160 + 7 * 2 + c]) << r << " " << c;
            }
        }
    }));
    bench.play(key("Esc"));
    EXPECT_EQ(bench.open(1), PD_CLOSED);
}

struct HeapCase {
    std::size_t limit;
    bool outOfMemory;
};

class SavedRectAllocation : public ::testing::TestWithParam<HeapCase> {};

// The two limits lie on either side of the 725 bytes that Articles needs: with 724 the request
// fails and the program ends, with 725 the same pull-down opens and closes as usual.
TEST_P(SavedRectAllocation, EndsTheProgramWithOutOfMemoryWhenItFails) {
    PullDownBench bench(1);
    // Interrupt vector 8 is stored as an offset word followed by a segment word. Both are read
    // before the hook goes in, so that the end of the test can tell whether the old vector came
    // back.
    const std::uint16_t vectorOffset = platform::peekWord(0, 0x08 * 4);
    const std::uint16_t vectorSegment = platform::peekWord(0, 0x08 * 4 + 2);
    installTimerHook();
    bench.machine.setHeapLimit(GetParam().limit);
    bench.play(key("Esc"));
    if (!GetParam().outOfMemory) {
        EXPECT_EQ(bench.open(1), PD_CLOSED);
        // Here the program goes on running, so the test takes the hook out itself. In the failing
        // case that is part of what the program's own ending has to do.
        removeTimerHook();
        return;
    }
    try {
        bench.open(1);
        ADD_FAILURE() << "the pull-down opened without its SavedRect";
    } catch (const ProgramExit& exit) {
        // Running out of memory ends the program with status 0, unlike the refused highlight
        // offset further down, which ends it with status 1.
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_NE(bench.machine.textScreenForConsole().find("Out of Memory!"), std::string::npos);
    EXPECT_EQ(bench.machine.bdaByte(bda::kVideoMode), 3) << "text mode 3";
    EXPECT_EQ(platform::peekWord(0, 0x08 * 4), vectorOffset) << "the timer hook is removed";
    EXPECT_EQ(platform::peekWord(0, 0x08 * 4 + 2), vectorSegment);
    EXPECT_FALSE(bench.machine.mouseHandlerInstalled()) << "the mouse is reset";
}

INSTANTIATE_TEST_SUITE_P(Limits, SavedRectAllocation,
                         ::testing::Values(HeapCase{724, true}, HeapCase{725, false}));

// ---- Small pull-downs built here, for the rules the menus do not show.

PullDown boxAt(int row, int column, int count, int width) {
    // Value initialisation zeroes the fields not set below, among them `current`, so a pull-down
    // built here opens on item 0 unless the test sets another.
    PullDown pd{};
    pd.row = static_cast<std::uint8_t>(row);
    pd.column = static_cast<std::uint8_t>(column);
    pd.count = static_cast<std::uint8_t>(count);
    pd.width = static_cast<std::uint8_t>(width);
    pd.normalAttr = 0x9F;
    pd.highlightAttr = 0x1F;
    pd.hotColour = 0x0E;
    pd.disabledAttr = 0x91;
    pd.frameAttr = 0x91;
    // Any value but 0 stands for a drawn box in these tests; the Exit pull-down, which draws none,
    // has 0.
    pd.boxed = 2;
    pd.reserved = 1;
    pd.descRow = 23;
    pd.descColumn = 21;
    pd.descWidth = 35;
    pd.descAttr = 0x1F;
    return pd;
}

// `hot` is an index into the title and counts the leading blank, so 1 in " Alpha" means the A. The
// item starts out zeroed and at most size - 1 characters are copied, so a text that is too long is
// cut and still ends in NUL.
PullDownItem itemOf(int hot, const char* title, const char* description, bool disabled = false) {
    PullDownItem it{};
    it.hot = static_cast<std::uint8_t>(hot);
    std::strncpy(it.title, title, sizeof it.title - 1);
    std::strncpy(it.description, description, sizeof it.description - 1);
    it.disabled = disabled ? 1 : 0;
    return it;
}

struct LetterCase {
    std::uint8_t key;
    std::int16_t result;  // PD_CLOSED: the letter did nothing and the Esc after it closed
};

class HotLetters : public ::testing::TestWithParam<LetterCase> {};

TEST_P(HotLetters, ChooseTheirItemInEitherCase) {
    PullDownBench bench(1);
    PullDown pd = boxAt(5, 10, 5, 20);
    // Here the hot letters are A, b, d and m: index 3 of " Zebra" is the b, and index 2 of "
    // Omega" is the m. The separator is a disabled item but keeps its number, so " delta" is item
    // 3 and not 2.
    PullDownItem items[5] = {
        itemOf(1, " Alpha", "first"),
        itemOf(3, " Zebra", "hot letter inside the title"),
        itemOf(0, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4", "", true),
        itemOf(1, " delta", "a small letter in the title"),
        itemOf(2, " Omega", "last"),
    };
    // The Esc matters only when the letter chooses nothing. It then closes the pull-down, which
    // would otherwise go on waiting for input.
    bench.play({character(GetParam().key), key("Esc")});
    EXPECT_EQ(bench.open(pd, items), GetParam().result);
    if (GetParam().result >= 0) {
        EXPECT_EQ(pd.current, GetParam().result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Letters, HotLetters,
    ::testing::Values(LetterCase{'a', 0}, LetterCase{'A', 0}, LetterCase{'b', 1},
                      LetterCase{'B', 1}, LetterCase{'d', 3}, LetterCase{'D', 3},
                      LetterCase{'m', 4}, LetterCase{'M', 4},
                      // Not a hot letter: Z begins "Zebra" but its hot letter is b.
                      LetterCase{'z', PD_CLOSED}, LetterCase{'O', PD_CLOSED},
                      // The separator's line character never chooses it.
                      LetterCase{0xC4, PD_CLOSED}, LetterCase{'q', PD_CLOSED}));

struct OffsetCase {
    int row, column;
    bool exits;
};

class HighlightOffset : public ::testing::TestWithParam<OffsetCase> {};

// The offset meant is that of the first item's attribute byte, (row * 80 + column) * 2 + 1. Cell
// (1, 31) gives 111 * 2 + 1 = 223 and ends the program, (1, 32) gives 225 and opens, and (2, 1)
// gives 323, so from row 2 on no column is too far left.
TEST_P(HighlightOffset, BeforeDisplayOffset224EndsTheProgramWithStatus1) {
    PullDownBench bench(1);
    PullDown pd = boxAt(GetParam().row, GetParam().column, 2, 10);
    PullDownItem items[2] = {itemOf(1, " One", "one"), itemOf(1, " Two", "two")};
    bench.play(key("Esc"));
    if (!GetParam().exits) {
        EXPECT_EQ(bench.open(pd, items), PD_CLOSED);
        return;
    }
    try {
        bench.open(pd, items);
        ADD_FAILURE() << "the pull-down opened";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 1);
    }
}

// Cell (1, 31) has its attribute at offset 223, cell (1, 32) at 225.
INSTANTIATE_TEST_SUITE_P(Cells, HighlightOffset,
                         ::testing::Values(OffsetCase{1, 31, true}, OffsetCase{1, 32, false},
                                           OffsetCase{1, 1, true}, OffsetCase{2, 1, false}));

TEST(PullDownKeys, UpAndDownWrapOverDisabledEndsOfAFixture) {
    // The last item disabled: Down from the item before it wraps past it to item 0.
    PullDownBench bench(1, vgaWithoutMouse());
    PullDown pd = boxAt(5, 10, 4, 20);
    PullDownItem items[4] = {itemOf(1, " One", "1"), itemOf(1, " Two", "2"),
                             itemOf(1, " Three", "3"), itemOf(0, "\xC4\xC4\xC4", "", true)};
    // Opens on item 2. Down meets the disabled item 3, wraps to item 0, and Enter returns that.
    pd.current = 2;
    bench.play(keys({"Down", "Enter"}));
    EXPECT_EQ(bench.open(pd, items), 0);
}

// ---- Remembered items and the description field.

TEST(PullDownMemory, ReopensOnTheItemItClosedOnWithItsDescription) {
    PullDownBench bench(3, vgaWithoutMouse());
    bench.play(keys({"Down", "Down", "Esc"}));
    EXPECT_EQ(bench.open(3), PD_CLOSED);
    // Esc returns PD_CLOSED but still leaves the last highlighted item in `current`, which is
    // where the next opening starts.
    EXPECT_EQ(pullDownTable[3]->current, 2);

    const PullDown& pd = *pullDownTable[3];
    const std::string description = pullDownItemTables[3][2].description;
    bench.play(check([&] {
        EXPECT_EQ(textAt(23, 21, static_cast<int>(description.size())), description);
        // Only the background half of the attribute is compared, so the foreground colour of a hot
        // letter cannot upset the check. The highlight's background is 1 and that of the other
        // items is 9.
        EXPECT_EQ(attrAt(pd.row + 2, pd.column + 5) & 0xF0, 0x10);
        EXPECT_EQ(attrAt(pd.row, pd.column + 5) & 0xF0, 0x90);
    }));
    // Enter without any movement shows that the remembered item is really the chosen one and not
    // merely drawn as such.
    bench.play(key("Enter"));
    EXPECT_EQ(bench.open(3), 2);
}

// ---- The pointer in a pull-down.

struct Release {
    const char* name;
    int column, row;
    // What runPullDown returns: the number of the chosen item, PD_CLOSED, or PD_SWITCH_BASE plus
    // the number of another bar entry.
    std::int16_t result;
};

std::ostream& operator<<(std::ostream& os, const Release& r) { return os << r.name; }

class ArticlesPointer : public ::testing::TestWithParam<Release> {};

// Articles: items on rows 4-12 from column 8, 27 cells wide; the frame around them.
TEST_P(ArticlesPointer, ReleaseIsJudgedStrictlyInsideTheItem) {
    const Release& r = GetParam();
    PullDownBench bench(1);
    // On row 6, item 2 (6 - 4), the cells from column 9 to 34 count. Column 8 is part of the
    // item's 27 cells, yet a release on its leading blank closes the pull-down just as one on the
    // frame does.
    bench.play({cell(r.column, r.row), press(), release()});
    EXPECT_EQ(bench.open(1), r.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ArticlesPointer,
    ::testing::Values(Release{"LeadingBlank", 8, 6, PD_CLOSED},
                      Release{"FirstLetter", 9, 6, 2}, Release{"LastCell", 34, 6, 2},
                      Release{"RightFrame", 35, 6, PD_CLOSED},
                      Release{"LeftFrame", 7, 6, PD_CLOSED},
                      Release{"TopFrame", 12, 3, PD_CLOSED},
                      Release{"BottomFrame", 12, 13, PD_CLOSED},
                      Release{"Shadow", 12, 14, PD_CLOSED},
                      Release{"FirstItem", 12, 4, 0}, Release{"LastItem", 12, 12, 8},
                      Release{"Elsewhere", 60, 18, PD_CLOSED},
                      Release{"OtherBarEntry", 33, 1, PD_SWITCH_BASE + 3}),
    caseName<Release>);

TEST(PullDownPointer, ReleasingOnTheOwnBarEntryLeavesItOpen) {
    PullDownBench bench(1);
    // If the release closed the pull-down, open() would return before the Enter was read, and the
    // result would not be item 0.
    bench.play({cell(10, 1), press(), release(), key("Enter")});
    EXPECT_EQ(bench.open(1), 0);
}

TEST(PullDownPointer, DraggingOntoAnotherBarEntryReturnsWhileTheButtonIsHeld) {
    PullDownBench bench(1);
    // No release is queued. The result has to come from the move alone, and the button must still
    // read as held after the return.
    bench.play({cell(12, 6), press(), cell(20, 1)});
    EXPECT_EQ(bench.open(1), PD_SWITCH_BASE + 2);
    EXPECT_EQ(mouseButtons() & 1, 1);
    // Row 6 is item 2, so the drag's first position moved the highlight there before the pointer
    // went up to the bar.
    EXPECT_EQ(pullDownTable[1]->current, 2) << "the item under the drag was highlighted";
}

TEST(PullDownPointer, TheSeparatorIsPassedOverAndReleasingOnItCloses) {
    PullDownBench bench(0);  // Info: items on rows 4-9, the separator on row 8
    // cell takes column then row, while attrAt takes row then column, so cell(5, 8) and attrAt(8,
    // 5) are the same place.
    bench.play({cell(5, 7), press(), cell(5, 8), check([] {
                    EXPECT_EQ(attrAt(7, 5) & 0xF0, 0x10) << "item 3 keeps the highlight";
                    EXPECT_EQ(attrAt(8, 5), 0x91);
                }),
                release()});
    EXPECT_EQ(bench.open(0), PD_CLOSED);
    // The release on the separator chooses nothing, but the item highlighted last, on row 7, is
    // still remembered.
    EXPECT_EQ(pullDownTable[0]->current, 3);
}

class ExitPointer : public ::testing::TestWithParam<Release> {};

// The Exit pull-down draws no box, so a click where its item would lie counts as a click outside.
// Only its bar entry returns PD_LEAVE, where the entry of any other open pull-down would leave it
// open. Info is entry 0, so switching to it returns PD_SWITCH_BASE itself.
TEST_P(ExitPointer, OnlyTheExitEntryLeaves) {
    const Release& r = GetParam();
    PullDownBench bench(5);
    bench.play({cell(r.column, r.row), press(), release()});
    EXPECT_EQ(bench.open(5), r.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ExitPointer,
    ::testing::Values(Release{"ExitEntry", 76, 1, PD_LEAVE},
                      Release{"WhereItsItemWouldBe", 52, 4, PD_CLOSED},
                      Release{"Description", 30, 23, PD_CLOSED},
                      Release{"InfoEntry", 2, 1, PD_SWITCH_BASE}),
    caseName<Release>);

}  // namespace
}  // namespace qx2::testing
