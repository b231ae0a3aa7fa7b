// The program's copies of the menu tables and their links.
#include <string>

#include "menu_bench.h"

namespace qx2::testing {
namespace {

// Checks the menu tables twice: once for the counts, separator, Exit item and hot letters they
// hold, and once for the way back to their start values. Both tests work on the program's shared
// tables and build a MenuBench before touching them.
TEST(MenuTables, LinkEachMenuToItsPullDownAndItemTable) {
    MenuBench bench(vgaWithoutMouse());
    const int counts[6] = {6, 9, 3, 10, 7, 1};
    for (int k = 0; k < 6; ++k) {
        ASSERT_NE(pullDownTable[k], nullptr);
        EXPECT_EQ(pullDownTable[k]->count, counts[k]) << k;
    }
    EXPECT_TRUE(pullDownItemTables[0][4].disabled) << "Info's separator";
    // Without the cast the comparison would fail where char is signed, because the byte 0xC4 would
    // be promoted to -60.
    EXPECT_EQ(static_cast<std::uint8_t>(pullDownItemTables[0][4].title[0]), 0xC4);
    EXPECT_FALSE(pullDownItemTables[0][5].disabled);
    EXPECT_STREQ(pullDownItemTables[5][0].title, " Leave ");
    EXPECT_STREQ(pullDownItemTables[5][0].description, "         Doing What???");
    EXPECT_EQ(pullDownTable[5]->boxed, 0);
    EXPECT_EQ(theMenuBar().reopen, -1);
    EXPECT_EQ(theMenuBar().current, 0);
    // The bar's hot letters are the Alt keys' letters.
    const char letters[6] = {'I', 'A', 'n', 'V', 'G', 'E'};
    const std::uint8_t scans[6] = {0x17, 0x1E, 0x31, 0x2F, 0x22, 0x12};
    for (int e = 0; e < 6; ++e) {
        const MenuBarItem& item = theMenuBarItems()[e];
        EXPECT_EQ(item.label[item.hot], letters[e]) << e;
        EXPECT_EQ(altKeys[e], scans[e]) << e;
    }
}

TEST(MenuTables, ReturnToTheirStartValues) {
    MenuBench bench(vgaWithoutMouse());
    theMenuBar().current = 3;
    setMenuReopen(2);
    pullDownTable[1]->current = 4;
    menuState.barEntry = 5;
    // The reset also drops the links, so pullDownTable[1] is null here and must not be
    // dereferenced until linkMenuTables has filled the table again.
    resetMenuState();
    EXPECT_EQ(pullDownTable[1], nullptr);
    linkMenuTables();
    EXPECT_EQ(theMenuBar().current, 0);
    EXPECT_EQ(theMenuBar().reopen, -1);
    EXPECT_EQ(pullDownTable[1]->current, 0);
    EXPECT_EQ(menuState.barEntry, 0);
}

}  // namespace
}  // namespace qx2::testing
