// What the terminal should show: a grid of character cells with colours, made from the decoded
// display frame at cell precision: the cells' colours are the monitor's, scrolling and panning
// go to the nearest whole cell, blinking characters stay steady and the cursor is the
// terminal's own. Cells show the characters they hold, whatever glyphs the program drew for
// them; under the arrow pointer, the characters it covers. Mode 13h becomes half-block pixels
// fitted to the terminal.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display_frame.h"

namespace qx2::terminal {

struct Cell {
    char32_t ch = U' ';
    std::uint32_t fg = 0xAAAAAA;  // 0x00RRGGBB
    std::uint32_t bg = 0x000000;
    bool underline = false;

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct ScreenModel {
    int width = 0;
    int height = 0;
    std::vector<Cell> cells;  // row-major
    bool cursorVisible = false;
    int cursorX = 0, cursorY = 0;
    // Mode 13h: where the picture lies, in cells (its height in half cells).
    bool graphics = false;
    int pictureLeft = 0, pictureTop = 0, pictureWidth = 0, pictureHalfRows = 0;
    // Text on a terminal one row short: the row left out (-1: none). The rows below it move up.
    int omittedRow = -1;

    // How many rows the terminal shows, and which of the model's rows terminal row `y` shows.
    int shownRows() const { return omittedRow >= 0 ? height - 1 : height; }
    int rowShownAt(int y) const { return omittedRow >= 0 && y >= omittedRow ? y + 1 : y; }

    void resize(int w, int h) {
        width = w;
        height = h;
        cells.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), Cell{});
    }
    Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y * width + x)]; }
    const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * width + x)]; }

    friend bool operator==(const ScreenModel&, const ScreenModel&) = default;
};

// Which rows of a screen model may differ from the model built before it.
struct RowChanges {
    bool all = true;                 // every row: the first model, or a new shape or mode
    std::vector<std::uint8_t> rows;  // else one flag per model row
    bool row(int y) const { return all || rows[static_cast<std::size_t>(y)] != 0; }
};

// The arrow pointer of text mode: a block of 3x3 cells (fewer at the screen's right and bottom
// edges) re-coded, row by row, to the characters from 208 on, whose glyphs are redefined to show
// the covered characters with the arrow over them. The tip of the arrow is in the first cell.
inline constexpr int kArrowFirstCode = 208;
inline constexpr int kArrowBlockSize = 3;

// The text row a terminal one row short of the screen leaves out: the bottom one, which on
// every screen of the issue is decoration only (the main screen's lower frame, the reader's
// bottom border), while the row above it carries the status line and the reader's keys.
int rowToLeaveOut(int screenRows);

// The rows of cells a text screen of `geometry` shows, and so its model has.
int textRows(const TextGeometry& geometry);

// The screen as the monitor shows it now. Text modes give their own size (80x25 normally), one
// row left out (see rowToLeaveOut) when the terminal is exactly one row short; mode 13h fills
// `terminalColumns` x `terminalRows`, keeping the 4:3 picture shape with square half cells.
void buildScreen(const DisplayFrame& frame, int terminalColumns, int terminalRows,
                 ScreenModel& model);

// Where a pointer position on the terminal lands in the mouse driver's coordinates: a screen of
// `driverWidth` x `driverHeight` (640x200 after a reset; the program may set larger ranges, such
// as 640x400 for its arrow pointer). `x`, `y` are a terminal cell (0-based), or pixels when
// `cellPixelWidth`/`cellPixelHeight` are non-zero; below a left-out row they point one row
// further down the screen.
struct DriverPoint {
    int x, y;
    friend bool operator==(const DriverPoint&, const DriverPoint&) = default;
};
DriverPoint pointerToDriver(const ScreenModel& model, int x, int y, int cellPixelWidth,
                            int cellPixelHeight, int driverWidth = 640, int driverHeight = 200);

}  // namespace qx2::terminal
