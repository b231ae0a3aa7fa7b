// The menu system: the menu tables, the bar, the pull-downs and the main screen behind them.
#pragma once

#include <cstdint>

namespace qx2 {

struct MenuBar;
struct MenuBarItem;
struct PullDown;
struct PullDownItem;

// The MenuBar (with its items following it), filled from the content at start-up.
MenuBar& theMenuBar();
MenuBarItem* theMenuBarItems();
// The two arrays of six references the program fills before the first menu call.
extern PullDown* pullDownTable[6];
extern PullDownItem* pullDownItemTables[6];
// Fills both arrays (start-up step) and loads the tables from the content.
void linkMenuTables();
// Sets the bar to reopen `menu` at its next call.
void setMenuReopen(std::int8_t menu);

std::int16_t runMenus(MenuBar* bar, MenuBarItem* barItems, PullDown** pullDowns,
                      PullDownItem** pullDownItems);
void drawMainScreen();
// The menu tables back to the content and unlinked, the menu state to program start.
void resetMenuState();

}  // namespace qx2
