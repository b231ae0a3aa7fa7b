// The menu bar on row 1 and the driver that alternates between it and the pull-downs.
#include "console/palette.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "menus/menu_tables.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "services/startup_flags.h"

namespace qx2 {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanDown = 80;

// A cell is a character byte followed by its attribute byte, hence the + 1: row 1, column 5 gives
// 85 * 2 + 1 = 171.
std::uint16_t attributeOffset(int row, int column) {
    return static_cast<std::uint16_t>((row * 80 + column) * 2 + 1);
}

void setAttribute(int row, int column, std::uint8_t attribute) {
    platform::pokeByte(screenState.screen.segment,
                       static_cast<std::uint16_t>(screenState.screen.offset +
                                                  attributeOffset(row, column)),
                       attribute);
}

// Keeps the background already on screen and replaces only the foreground, so it works on normal
// and highlighted entries alike: 0x70 with hot colour 4 becomes 0x74. hotColour is not masked and
// has to fit in the low four bits.
void paintBarHotLetter(int entry) {
    const MenuBar& bar = *menuState.bar;
    const MenuBarItem& item = menuState.barItems[entry];
    const auto offset = static_cast<std::uint16_t>(
        screenState.screen.offset + attributeOffset(bar.row, item.column + item.hot));
    const std::uint8_t old = platform::peekByte(screenState.screen.segment, offset);
    platform::pokeByte(screenState.screen.segment, offset,
                       static_cast<std::uint8_t>((old & 0xF0) | bar.hotColour));
}

// Changes colours only; the label's characters stay. The hot letter comes last because the loop
// has just painted over its colour.
void paintBarEntry(int entry, std::uint8_t attribute) {
    const MenuBar& bar = *menuState.bar;
    const MenuBarItem& item = menuState.barItems[entry];
    for (int k = 0; k < item.width; ++k) setAttribute(bar.row, item.column + k, attribute);
    paintBarHotLetter(entry);
}

bool entryContains(int entry, int column) {
    const MenuBarItem& item = menuState.barItems[entry];
    return column >= item.column && column < item.column + item.width;
}

// The first enabled entry whose cells hold `column`, or -1.
int enabledEntryAt(int column) {
    for (int i = 0; i < menuState.bar->count; ++i) {
        if (!menuState.barItems[i].disabled && entryContains(i, column)) return i;
    }
    return -1;
}

void moveRight() {
    const MenuBar& bar = *menuState.bar;
    // The entry being left is noted before the move, since highlightBarEntry needs it to take the
    // old highlight away.
    menuState.prevBarEntry = menuState.barEntry;
    if (menuState.barEntry < bar.count - 1) {
        ++menuState.barEntry;
        // Steps over disabled entries, going round to 0 after the last: with five entries, moving
        // from 2 when 3 is disabled lands on 4.
        while (menuState.barItems[menuState.barEntry].disabled) {
            menuState.barEntry =
                static_cast<std::int16_t>(menuState.barEntry == bar.count - 1 ? 0
                                                                               : menuState.barEntry + 1);
        }
    } else {
        menuState.barEntry = 0;
    }
    highlightBarEntry();
}

void moveLeft() {
    const MenuBar& bar = *menuState.bar;
    menuState.prevBarEntry = menuState.barEntry;
    if (menuState.barEntry > 0) {
        --menuState.barEntry;
        while (menuState.barItems[menuState.barEntry].disabled) {
            menuState.barEntry =
                static_cast<std::int16_t>(menuState.barEntry == 0 ? bar.count - 1
                                                                  : menuState.barEntry - 1);
        }
    } else {
        menuState.barEntry = static_cast<std::int16_t>(bar.count - 1);
    }
    highlightBarEntry();
}

// Follows the pointer while the left button is held; the entry released on, or -1.
int trackBarPointer() {
    const MenuBar& bar = *menuState.bar;
    while (mouseButtons() & 1) {
        menuState.barPointerColumn = static_cast<std::int16_t>(mouseState.column);
        menuState.barPointerRow = static_cast<std::int16_t>(mouseState.row);
        // Off the bar row, or still over the current entry, nothing changes, so the bar is not
        // repainted on every pass while the button is held.
        if (menuState.barPointerRow != bar.row ||
            entryContains(menuState.barEntry, menuState.barPointerColumn)) {
            continue;
        }
        for (int i = 0; i < bar.count; ++i) {
            if (!menuState.barItems[i].disabled && entryContains(i, menuState.barPointerColumn)) {
                menuState.prevBarEntry = menuState.barEntry;
                menuState.barEntry = static_cast<std::int16_t>(i);
                highlightBarEntry();
            }
        }
    }
    // Judged by the last position sampled with the button down. Letting go off the row, or on a
    // gap or a disabled entry, chooses nothing, though the highlight stays on the entry last
    // dragged over.
    if (menuState.barPointerRow != bar.row) return -1;
    return enabledEntryAt(menuState.barPointerColumn);
}

void blankDescription(const PullDown& pullDown) {
    setCursor(pullDown.descRow, pullDown.descColumn);
    writeCells(' ', pullDown.descAttr, pullDown.descWidth);
}

}  // namespace

// The old entry is painted before the new one, so an entry that is both ends up highlighted;
// runMenuBar starts that way. A -1 in either field skips that half, and runMenus uses it to leave
// the bar with no highlight. The pointer is hidden while cells beneath it may change.
void highlightBarEntry() {
    mouseHide();
    if (menuState.prevBarEntry >= 0) {
        paintBarEntry(menuState.prevBarEntry, menuState.bar->normalAttr);
    }
    if (menuState.barEntry != -1) {
        paintBarEntry(menuState.barEntry, menuState.bar->highlightAttr);
    }
    mouseShow();
}

// Draws the bar, then waits until an entry is picked by Down, Enter, an Alt key or a mouse click,
// and returns its index. The bar and its items are stored in menuState first because the helpers
// above read them from there. Each way out hides the pointer before returning.
std::int16_t runMenuBar(MenuBar* bar, MenuBarItem* barItems) {
    menuState.bar = bar;
    menuState.barItems = barItems;
    menuState.prevBarEntry = bar->current;
    menuState.barEntry = bar->current;

    clearWindow(bar->normalAttr, bar->row, bar->left, bar->row, bar->right);
    for (int i = 0; i < bar->count; ++i) {
        setCursor(bar->row, barItems[i].column);
        if (barItems[i].disabled) {
            writeString(barItems[i].label, bar->disabledAttr);
        } else {
            teletypeString(barItems[i].label);
        }
    }
    highlightBarEntry();
    // highlightBarEntry coloured only the current entry's hot letter; this pass gives the other
    // enabled entries theirs, after the labels are written.
    for (int i = 0; i < bar->count; ++i) {
        if (!barItems[i].disabled) paintBarHotLetter(i);
    }

    // The palette is faded in only once the bar is complete, and only the first time. The flag is
    // set even when noVga skips the fade, and drawMainScreen reads it to decide whether to black
    // the screen out.
    if (screenState.adapter >= EGA && screenState.colour == 1 && fadeInDone == 0) {
        if (noVga != 1) fadeIn(textPalette);
        fadeInDone = 1;
    }

    mouseShow();
    mouseShow();

    // A reopen request is answered without waiting for input. It is cleared before returning, so
    // the next call waits for the user as usual.
    if (bar->reopen != -1) {
        menuState.prevBarEntry = menuState.barEntry;
        menuState.barEntry = bar->reopen;
        bar->reopen = -1;
        highlightBarEntry();
        mouseHide();
        return menuState.barEntry;
    }

    flushKeyboard();
    for (;;) {
        if (platform::keyWaiting()) {
            const std::uint8_t key = platform::readKey();
            // A zero byte announces an extended key, whose scan code is the next byte; both must
            // be read together or the scan code would be taken for a character.
            if (key == 0) {
                const std::uint8_t scan = platform::readKey();
                if (scan == kScanRight) {
                    moveRight();
                } else if (scan == kScanLeft) {
                    moveLeft();
                } else if (scan == kScanDown) {
                    mouseHide();
                    return menuState.barEntry;
                } else {
                    int found = -1;
                    // The position in altKeys is the bar entry's index, so the search is held to
                    // both the bar's count and the table's size.
                    for (int i = 0; i < bar->count && i < kMenuEntryCount; ++i) {
                        if (altKeys[i] == scan) {
                            found = i;
                            break;
                        }
                    }
                    if (found >= 0) {
                        menuState.prevBarEntry = menuState.barEntry;
                        menuState.barEntry = static_cast<std::int16_t>(found);
                        highlightBarEntry();
                        mouseHide();
                        return menuState.barEntry;
                    }
                    highlightBarEntry();
                }
            } else if (key == kEnter) {
                mouseHide();
                return menuState.barEntry;
            }
        }
        if (mouseEventPending()) {
            mouseGetEvent(&menuState.barEvent);
            // A press only starts the tracking; the entry under the pointer at release is the one
            // returned.
            if (menuState.barEvent.events & EV_LEFT_PRESSED) {
                const int entry = trackBarPointer();
                if (entry >= 0) {
                    mouseHide();
                    return static_cast<std::int16_t>(entry);
                }
            }
        }
    }
}

// Returns PD_LEAVE, or the chosen item packed as menu * 256 + item, so item 3 of menu 2 is 515.
// The outer loop goes back to the bar whenever a pull-down is closed without a choice; the inner
// one passes straight from one pull-down to the next.
std::int16_t runMenus(MenuBar* bar, MenuBarItem* barItems, PullDown** pullDowns,
                      PullDownItem** pullDownItems) {
    mouseInit();
    mouseSetPosition(savedPointerX, savedPointerY);
    mouseHide();
    mouseFlushEvents();

    const int last = bar->count - 1;
    std::int16_t result = 0;
    bool chosen = false;
    while (!chosen) {
        menuState.openMenu = runMenuBar(bar, barItems);
        // Picked on the bar, the last entry leaves at once. Left or Right from a neighbouring
        // pull-down can still reach it below, so it needs a pull-down record and items like the
        // rest.
        if (menuState.openMenu == last) return PD_LEAVE;

        while (menuState.openMenu >= 0 && menuState.openMenu <= last) {
            menuState.barEntry = menuState.openMenu;
            highlightBarEntry();
            // Remembered so that runMenuBar starts on this entry when the bar is shown again.
            bar->current = static_cast<std::uint8_t>(menuState.openMenu);
            const std::int16_t r =
                runPullDown(pullDowns[menuState.openMenu], pullDownItems[menuState.openMenu]);
            const std::int16_t p = menuState.openMenu;
            if (r == PD_CLOSED) {
                bar->current = static_cast<std::uint8_t>(menuState.openMenu);
                blankDescription(*pullDowns[menuState.openMenu]);
                break;
            }
            if (r == PD_LEAVE) {
                menuState.prevBarEntry = menuState.barEntry;
                menuState.barEntry = static_cast<std::int16_t>(last);
                highlightBarEntry();
                return PD_LEAVE;
            }
            if (r == PD_MOVE_LEFT || r == PD_MOVE_RIGHT) {
                if (r == PD_MOVE_LEFT) {
                    // Wraps at both ends: with last = 4, Left from 0 opens 4 and Right from 4
                    // opens 0.
                    menuState.openMenu = static_cast<std::int16_t>(p == 0 ? last : p - 1);
                } else {
                    menuState.openMenu = static_cast<std::int16_t>(p == last ? 0 : p + 1);
                }
                menuState.prevBarEntry = p;
                menuState.barEntry = menuState.openMenu;
                highlightBarEntry();
                continue;
            }
            // The pull-down asks for another menu by number: PD_SWITCH_BASE + 3 opens menu 3.
            // Results that pass all these tests are item numbers.
            if (r >= PD_SWITCH_BASE) {
                menuState.prevBarEntry = menuState.barEntry;
                menuState.openMenu = static_cast<std::int16_t>(r - PD_SWITCH_BASE);
                menuState.barEntry = menuState.openMenu;
                highlightBarEntry();
                continue;
            }
            menuState.prevBarEntry = menuState.barEntry;
            menuState.barEntry = -1;
            highlightBarEntry();
            result = static_cast<std::int16_t>(menuState.openMenu * 256 + (r & 0xFF));
            blankDescription(*pullDowns[menuState.openMenu]);
            chosen = true;
            break;
        }
    }

    // Read before mouseReset, so that the next call can put the pointer back where it was.
    savedPointerX = mouseState.column;
    savedPointerY = mouseState.row;
    mouseReset();
    return result;
}

}  // namespace qx2
