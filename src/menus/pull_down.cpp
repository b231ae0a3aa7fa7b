// The pull-down menus below the bar entries, and the saved rectangles that they cover.
#include "console/screen_state.h"
#include "console/text.h"
#include "menus/menu_tables.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "services/marquee.h"
#include "services/out_of_memory.h"

namespace qx2 {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;

// Attribute bytes below this display offset (row 0 and the start of row 1) are never a
// pull-down item's; finding one there means the tables are broken.
constexpr int kFirstItemAttributeOffset = 224;

// Still waiting for input: the tracking did not end the pull-down.
constexpr std::int16_t kStayOpen = -100;

// Two bytes to a cell and 80 cells to a row, the attribute being the second byte: row 2, column 10
// gives (160 + 10) * 2 + 1 = 341.
int attributeOffset(int row, int column) { return (row * 80 + column) * 2 + 1; }

std::uint16_t screenOffset(int offset) {
    return static_cast<std::uint16_t>(screenState.screen.offset + offset);
}

void setAttribute(int row, int column, std::uint8_t attribute) {
    platform::pokeByte(screenState.screen.segment, screenOffset(attributeOffset(row, column)),
                       attribute);
}

// Replaces only the low four bits, so the letter keeps the background of its row: 70h with hot
// colour 04h becomes 74h. It reads what is on the screen, so the row's own attribute has to be
// painted first.
void paintItemHotLetter(int j) {
    const PullDown& pd = *menuState.pullDown;
    const auto offset =
        screenOffset(attributeOffset(pd.row + j, pd.column + menuState.pullDownItems[j].hot));
    const std::uint8_t old = platform::peekByte(screenState.screen.segment, offset);
    platform::pokeByte(screenState.screen.segment, offset,
                       static_cast<std::uint8_t>((old & 0xF0) | pd.hotColour));
}

void showDescription() {
    const PullDown& pd = *menuState.pullDown;
    setCursor(pd.descRow, pd.descColumn);
    // Blanks the whole field first, so that a shorter description leaves no tail of the previous
    // one.
    writeCells(' ', pd.descAttr, pd.descWidth);
    teletypeString(menuState.pullDownItems[menuState.item].description);
}

bool onItemRow(int row) {
    const PullDown& pd = *menuState.pullDown;
    return row >= pd.row && row <= pd.row + pd.count - 1;
}

bool insideItem(int column) {
    const PullDown& pd = *menuState.pullDown;
    return column > pd.column && column < pd.column + pd.width;
}

// The right edge is exclusive: an entry at column 10 with width 6 takes columns 10 to 15.
bool onBarEntry(int entry, int row, int column) {
    const MenuBarItem& e = menuState.barItems[entry];
    return row == menuState.bar->row && column >= e.column && column < e.column + e.width;
}

void moveUp() {
    const PullDown& pd = *menuState.pullDown;
    // highlightItem needs the old index to take the highlight off that row.
    menuState.prevItem = menuState.item;
    if (menuState.item > 0) {
        --menuState.item;
        // Steps over disabled items and wraps at the top: with five items, 0 and 1 disabled, going
        // up from 2 passes 1 and 0 and stops at 4.
        while (menuState.pullDownItems[menuState.item].disabled) {
            menuState.item =
                static_cast<std::int16_t>(menuState.item == 0 ? pd.count - 1 : menuState.item - 1);
        }
    } else {
        menuState.item = static_cast<std::int16_t>(pd.count - 1);
    }
}

void moveDown() {
    const PullDown& pd = *menuState.pullDown;
    menuState.prevItem = menuState.item;
    if (menuState.item < pd.count - 1) {
        ++menuState.item;
        while (menuState.pullDownItems[menuState.item].disabled) {
            menuState.item =
                static_cast<std::int16_t>(menuState.item == pd.count - 1 ? 0 : menuState.item + 1);
        }
    } else {
        menuState.item = 0;
    }
}

// Follows the pointer while the left button is held, then judges the release. kStayOpen when
// the pull-down goes on waiting.
std::int16_t trackPointer() {
    const PullDown& pd = *menuState.pullDown;
    const int last = menuState.bar->count - 1;
    while (mouseButtons() & 1) {
        menuState.pullPointerColumn = static_cast<std::int16_t>(mouseState.column);
        menuState.pullPointerRow = static_cast<std::int16_t>(mouseState.row);
        const int row = menuState.pullPointerRow;
        const int column = menuState.pullPointerColumn;
        // The highlighted row is left out, so that holding the pointer still does not repaint it
        // over and over.
        if (onItemRow(row) && row != pd.row + menuState.item) {
            const int j = row - pd.row;
            if (pd.boxed && insideItem(column) && !menuState.pullDownItems[j].disabled) {
                menuState.prevItem = menuState.item;
                menuState.item = static_cast<std::int16_t>(j);
                highlightItem();
            }
            continue;
        }
        for (int e = 0; e <= last; ++e) {
            // The open menu's own entry does not count, or the press that opened it would end it
            // at once. Sliding to entry 3 returns 103, which tells the caller to open that one
            // instead.
            if (e != menuState.openMenu && onBarEntry(e, row, column)) {
                closePullDown();
                return static_cast<std::int16_t>(PD_SWITCH_BASE + e);
            }
        }
    }

    // The last position read while the button was still down decides, not where the pointer is
    // now.
    const int row = menuState.pullPointerRow;
    const int column = menuState.pullPointerColumn;
    const bool onOwnEntry = onBarEntry(menuState.openMenu, row, column);
    if (!pd.boxed && onOwnEntry) {
        closePullDown();
        return PD_LEAVE;
    }
    // The row under the pointer is the result, not menuState.item: tracking never highlights a
    // disabled item, so the two can differ. A release on a disabled item only closes the menu.
    if (pd.boxed && onItemRow(row) && insideItem(column)) {
        const int j = row - pd.row;
        closePullDown();
        return menuState.pullDownItems[j].disabled ? PD_CLOSED : static_cast<std::int16_t>(j);
    }
    // A plain click on the bar entry thus leaves a boxed menu open, waiting for a key or another
    // press.
    if (onOwnEntry) return kStayOpen;
    closePullDown();
    return PD_CLOSED;
}

// One extended key; kStayOpen when the pull-down goes on.
std::int16_t extendedKey(std::uint8_t scan) {
    const PullDown& pd = *menuState.pullDown;
    if (scan == kScanUp && pd.boxed) {
        moveUp();
    } else if (scan == kScanDown && pd.boxed) {
        moveDown();
    } else if (scan == kScanLeft) {
        closePullDown();
        return PD_MOVE_LEFT;
    } else if (scan == kScanRight) {
        closePullDown();
        return PD_MOVE_RIGHT;
    } else {
        const int last = menuState.bar->count - 1;
        // Bounded by both the bar's count and the size of altKeys.
        for (int e = 0; e <= last && e < kMenuEntryCount; ++e) {
            if (altKeys[e] != scan) continue;
            // The open menu's own Alt key does nothing, except on the last bar entry, where it
            // leaves. From the other menus, the last entry's key leaves too, while the key of
            // entry 2 returns 102.
            if (e == menuState.openMenu && menuState.openMenu != last) continue;
            closePullDown();
            return e == last ? PD_LEAVE : static_cast<std::int16_t>(PD_SWITCH_BASE + e);
        }
    }
    // Reached after a move and after an unknown key alike; in the second case the repaint changes
    // nothing visible.
    if (pd.boxed) highlightItem();
    return kStayOpen;
}

// A plain character: the enabled item whose hot letter it is, chosen at once.
std::int16_t hotLetterKey(std::uint8_t key) {
    const PullDown& pd = *menuState.pullDown;
    const std::uint8_t folded = foldLetter(key);
    // Items are tried from the top, so if two enabled items share a hot letter the upper one is
    // chosen.
    for (int j = 0; j < pd.count; ++j) {
        const PullDownItem& it = menuState.pullDownItems[j];
        if (it.disabled) continue;
        if (foldLetter(static_cast<std::uint8_t>(it.title[it.hot])) != folded) continue;
        menuState.prevItem = menuState.item;
        // Set before closePullDown, which stores it as the item to highlight at the next opening.
        menuState.item = static_cast<std::int16_t>(j);
        highlightItem();
        closePullDown();
        return static_cast<std::int16_t>(j);
    }
    return kStayOpen;
}

}  // namespace

// Copies a screen rectangle, corners included, into a new heap block. The caller owns the block
// until it passes it to restoreRect. Rows 2 to 5 by columns 4 to 13 take 4 * 10 * 2 = 80 bytes of
// cells, 85 with the rest.
FarPtr saveRect(int top, int left, int bottom, int right) {
    const FarPtr block = platform::heapAllocate(savedRectBytes(top, left, bottom, right));
    if (block.isNull()) outOfMemory();
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left),
                                    static_cast<std::uint8_t>(bottom),
                                    static_cast<std::uint8_t>(right)};
    platform::copyToMemory(block, header, sizeof header);
    const auto rowBytes = static_cast<std::size_t>((right - left + 1) * 2);
    FarPtr cells{static_cast<std::uint16_t>(block.offset + 4), block.segment};
    // Row by row, because screen rows lie 160 bytes apart while those in the block follow each
    // other directly.
    for (int row = top; row <= bottom; ++row) {
        const FarPtr source{screenOffset((row * 80 + left) * 2), screenState.screen.segment};
        platform::copyWithin(cells, source, rowBytes);
        cells.offset = static_cast<std::uint16_t>(cells.offset + rowBytes);
    }
    return block;
}

// Takes the position from the block's header, so the caller need not remember it. The block is
// released at the end and must not be used again.
void restoreRect(FarPtr block) {
    std::uint8_t header[4];
    platform::copyFromMemory(header, block, sizeof header);
    const int top = header[0], left = header[1], bottom = header[2], right = header[3];
    const auto rowBytes = static_cast<std::size_t>((right - left + 1) * 2);
    FarPtr cells{static_cast<std::uint16_t>(block.offset + 4), block.segment};
    for (int row = top; row <= bottom; ++row) {
        const FarPtr destination{screenOffset((row * 80 + left) * 2), screenState.screen.segment};
        platform::copyWithin(destination, cells, rowBytes);
        cells.offset = static_cast<std::uint16_t>(cells.offset + rowBytes);
    }
    platform::heapRelease(block);
}

void highlightItem() {
    const PullDown& pd = *menuState.pullDown;
    mouseHide();
    // The old row is painted before the new one. At opening both are the same row, and this order
    // leaves it highlighted.
    const int prevRow = pd.row + menuState.prevItem;
    for (int k = 0; k < pd.width; ++k) {
        // Checked before each write to this row: row 1, column 31 gives 223 and ends the program,
        // column 32 gives 225 and passes.
        if (attributeOffset(prevRow, pd.column + k) < kFirstItemAttributeOffset) {
            platform::exitProgram(1);
        }
        setAttribute(prevRow, pd.column + k, pd.normalAttr);
    }
    paintItemHotLetter(menuState.prevItem);
    const int row = pd.row + menuState.item;
    for (int k = 0; k < pd.width; ++k) setAttribute(row, pd.column + k, pd.highlightAttr);
    paintItemHotLetter(menuState.item);
    showDescription();
    mouseShow();
}

// Puts the covered cells back and remembers the item for the next opening. menuState.item stays as
// it was, so callers can still return it; the pointer is left hidden.
void closePullDown() {
    mouseHide();
    restoreRect(menuState.savedRect);
    menuState.savedRect = FarPtr{};
    menuState.pullDown->current = static_cast<std::uint8_t>(menuState.item & 0xFF);
}

std::int16_t runPullDown(PullDown* pullDown, PullDownItem* items) {
    menuState.prevItem = pullDown->current;
    menuState.item = pullDown->current;
    menuState.pullDown = pullDown;
    menuState.pullDownItems = items;
    const PullDown& pd = *pullDown;

    // Saved before anything is drawn, and larger than the frame by one row and one column for the
    // shadow. With row 2, column 5, count 4 and width 20, the frame takes rows 1 to 6 and columns
    // 4 to 25, the saved area rows 1 to 7 and columns 4 to 26.
    menuState.savedRect =
        saveRect(pd.row - 1, pd.column - 1, pd.row + pd.count + 1, pd.column + pd.width + 1);
    if (pd.boxed) {
        // The shadow is a rectangle one cell down and right of the frame. The frame and window
        // drawn next cover all but its right and bottom edges, so it has to come first.
        fillAttribute(0x08, pd.row, pd.column, pd.row + pd.count + 1, pd.column + pd.width + 1);
        drawFrame(pd.row - 1, pd.column - 1, pd.row + pd.count, pd.column + pd.width,
                  pd.frameAttr);
        clearWindow(pd.normalAttr, pd.row, pd.column, pd.row + pd.count - 1,
                    pd.column + pd.width - 1);
        for (int j = 0; j < pd.count; ++j) {
            setCursor(pd.row + j, pd.column);
            if (items[j].disabled) {
                writeString(items[j].title, pd.disabledAttr);
            } else {
                // No attribute is passed here; clearWindow has already given the cells the normal
                // one.
                teletypeString(items[j].title);
            }
        }
        highlightItem();
        // Has to follow the titles and the highlight, since the letters are recoloured in place.
        // Painting the highlighted item's letter a second time changes nothing.
        for (int j = 0; j < pd.count; ++j) {
            if (!items[j].disabled) paintItemHotLetter(j);
        }
    } else {
        showDescription();
    }
    mouseShow();
    // Keys typed before the menu was up must not choose an item in it.
    flushKeyboard();

    // If the button that opened the menu is still held, tracking starts without waiting for a new
    // press, so one drag can go from the bar to an item.
    bool tracking = (mouseButtons() & 1) != 0;
    for (;;) {
        if (tracking) {
            // Cleared first, so that after kStayOpen the loop waits for the next press.
            tracking = false;
            const std::int16_t r = trackPointer();
            if (r != kStayOpen) return r;
        }
        if (platform::keyWaiting()) {
            const std::uint8_t key = platform::readKey();
            std::int16_t r = kStayOpen;
            // An extended key arrives as a 0 followed by its scan code, hence the second read.
            if (key == 0) {
                r = extendedKey(platform::readKey());
            } else if (key == kEsc) {
                closePullDown();
                r = PD_CLOSED;
            } else if (key == kEnter) {
                closePullDown();
                r = menuState.item;
            } else {
                r = hotLetterKey(key);
            }
            if (r != kStayOpen) return r;
        }
        if (mouseEventPending()) {
            mouseGetEvent(&menuState.pullDownEvent);
            if (menuState.pullDownEvent.events & EV_LEFT_PRESSED) tracking = true;
        }
    }
}

}  // namespace qx2
