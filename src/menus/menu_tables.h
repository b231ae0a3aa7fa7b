// The menu records in their packed byte layout, the run-time MenuState shared by the bar and the
// pull-downs, and the operations of the bar and the pull-downs below runMenus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"
#include "pointer/mouse.h"

namespace qx2 {

struct MenuBar {
    std::uint8_t row;
    std::uint8_t count;
    std::uint8_t normalAttr;
    std::uint8_t highlightAttr;
    std::uint8_t hotColour;
    std::uint8_t disabledAttr;
    std::uint8_t current;  // written at run time: the menu opened last
    std::uint8_t left;
    std::uint8_t right;
    std::int8_t reopen;  // written at run time: menu to open again at once, -1 none
};

struct MenuBarItem {
    std::uint8_t hot;
    std::uint8_t column;
    std::uint8_t width;
    char label[30];
    std::uint8_t disabled;
};

struct PullDown {
    std::uint8_t row;
    std::uint8_t column;
    std::uint8_t count;
    std::uint8_t width;
    std::uint8_t normalAttr;
    std::uint8_t highlightAttr;
    std::uint8_t hotColour;
    std::uint8_t current;  // written at run time: the item highlighted at the next opening
    std::uint8_t disabledAttr;
    std::uint8_t frameAttr;
    std::uint8_t boxed;
    std::uint8_t reserved;
    std::uint8_t descRow;
    std::uint8_t descColumn;
    std::uint8_t descWidth;
    std::uint8_t descAttr;
};

struct PullDownItem {
    std::uint8_t hot;
    char title[30];
    std::uint8_t disabled;
    char description[35];
};

static_assert(sizeof(MenuBar) == 10);
static_assert(offsetof(MenuBar, row) == 0 && offsetof(MenuBar, count) == 1);
static_assert(offsetof(MenuBar, normalAttr) == 2 && offsetof(MenuBar, highlightAttr) == 3);
static_assert(offsetof(MenuBar, hotColour) == 4 && offsetof(MenuBar, disabledAttr) == 5);
static_assert(offsetof(MenuBar, current) == 6 && offsetof(MenuBar, left) == 7);
static_assert(offsetof(MenuBar, right) == 8 && offsetof(MenuBar, reopen) == 9);

static_assert(sizeof(MenuBarItem) == 34);
static_assert(offsetof(MenuBarItem, hot) == 0 && offsetof(MenuBarItem, column) == 1);
static_assert(offsetof(MenuBarItem, width) == 2 && offsetof(MenuBarItem, label) == 3);
static_assert(offsetof(MenuBarItem, disabled) == 33);

static_assert(sizeof(PullDown) == 16);
static_assert(offsetof(PullDown, row) == 0 && offsetof(PullDown, column) == 1);
static_assert(offsetof(PullDown, count) == 2 && offsetof(PullDown, width) == 3);
static_assert(offsetof(PullDown, normalAttr) == 4 && offsetof(PullDown, highlightAttr) == 5);
static_assert(offsetof(PullDown, hotColour) == 6 && offsetof(PullDown, current) == 7);
static_assert(offsetof(PullDown, disabledAttr) == 8 && offsetof(PullDown, frameAttr) == 9);
static_assert(offsetof(PullDown, boxed) == 10 && offsetof(PullDown, reserved) == 11);
static_assert(offsetof(PullDown, descRow) == 12 && offsetof(PullDown, descColumn) == 13);
static_assert(offsetof(PullDown, descWidth) == 14 && offsetof(PullDown, descAttr) == 15);

static_assert(sizeof(PullDownItem) == 67);
static_assert(offsetof(PullDownItem, hot) == 0 && offsetof(PullDownItem, title) == 1);
static_assert(offsetof(PullDownItem, disabled) == 31);
static_assert(offsetof(PullDownItem, description) == 32);

inline constexpr int kMenuEntryCount = 6;

// The Alt-key scan codes of the bar entries, in entry order.
extern std::uint8_t altKeys[kMenuEntryCount];

// A pull-down's result for the driver: an item index (0-99), or one of these.
inline constexpr std::int16_t PD_CLOSED = -1;
inline constexpr std::int16_t PD_MOVE_LEFT = -2;
inline constexpr std::int16_t PD_MOVE_RIGHT = -3;
inline constexpr std::int16_t PD_SWITCH_BASE = 100;  // 100 + i: switch to bar entry i
inline constexpr std::int16_t PD_LEAVE = 127;         // also the MenuResult for leaving

struct MenuState {
    MenuBar* bar;
    MenuBarItem* barItems;
    std::int16_t barEntry;
    std::int16_t prevBarEntry;
    std::int16_t openMenu;
    PullDown* pullDown;
    PullDownItem* pullDownItems;
    std::int16_t item;
    std::int16_t prevItem;
    FarPtr savedRect;
    std::int16_t barPointerColumn, barPointerRow;
    std::int16_t pullPointerColumn, pullPointerRow;
    // The mouse events last taken from the queue by the bar and by the pull-down.
    MouseEvent barEvent;
    MouseEvent pullDownEvent;
};

extern MenuState menuState;

// SavedRect: a heap block of a four-byte header (top, left, bottom, right) and the covered cells
// row by row, character then attribute; (w * h * 2 + 5) bytes.
inline constexpr std::size_t savedRectBytes(int top, int left, int bottom, int right) {
    return static_cast<std::size_t>((right - left + 1) * (bottom - top + 1) * 2 + 5);
}

std::int16_t runMenuBar(MenuBar* bar, MenuBarItem* barItems);
void highlightBarEntry();

std::int16_t runPullDown(PullDown* pullDown, PullDownItem* items);
void highlightItem();
void closePullDown();
FarPtr saveRect(int top, int left, int bottom, int right);
void restoreRect(FarPtr block);

// The program's own writable copies of the tables.
PullDown* thePullDowns();
PullDownItem* thePullDownItems(int menu);

}  // namespace qx2
