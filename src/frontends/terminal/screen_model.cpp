/*
 * Turns a display frame into a grid of coloured cells, and terminal pointer positions back into
 * mouse driver coordinates. Graphics frames are scaled into half-block cells, blank ones filled
 * with the overscan colour, and text ones built row by row, then given cursor and pointers. The
 * picture rectangle and left-out row recorded in the model while building are what pointerToDriver
 * later uses, so it needs the model that is on show.
 */
#include "frontends/terminal/screen_model.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "frontends/terminal/screen_text.h"

namespace qx2::terminal {
namespace {

void buildPicture(const DisplayFrame& frame, int columns, int rows, ScreenModel& model) {
    model.resize(columns, rows);
    for (auto& cell : model.cells) cell = Cell{U' ', 0, 0, false};
    model.graphics = true;
    // Half cells are about square, so the 4:3 picture is 4 half cells wide for 3 high.
    int halfRows = rows * 2;
    // On 80x25 cells this gives 50 half rows and a width of 66, centred from column 7. On 40x25
    // the width is cut to 40 and the half rows to 30, so 15 cell rows starting at row 5.
    int width = halfRows * 4 / 3;
    if (width > columns) {
        width = columns;
        // Rounded down to even because a cell holds two half rows: a width of 50 gives 37, kept as
        // 36.
        halfRows = (width * 3 / 4) & ~1;
    }
    if (width <= 0 || halfRows <= 0) return;
    const int cellRows = halfRows / 2;
    model.pictureLeft = (columns - width) / 2;
    model.pictureTop = (rows - cellRows) / 2;
    model.pictureWidth = width;
    model.pictureHalfRows = halfRows;
    // Each half cell is the average of the pixels it covers.
    auto average = [&](int sx, int sy) {
        const int x0 = sx * frame.width / width;
        // At least one pixel wide, and likewise high below, so a picture with more half cells than
        // the frame has pixels repeats pixels and n is never 0. For a frame 320 pixels wide and a
        // width of 66, half cell 1 covers pixels 4 to 8.
        const int x1 = std::max(x0 + 1, (sx + 1) * frame.width / width);
        const int y0 = sy * frame.height / halfRows;
        const int y1 = std::max(y0 + 1, (sy + 1) * frame.height / halfRows);
        std::uint32_t r = 0, g = 0, b = 0, n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p =
                    frame.colours[frame.pixels[static_cast<std::size_t>(y * frame.width + x)]];
                r += (p >> 16) & 0xFF;
                g += (p >> 8) & 0xFF;
                b += p & 0xFF;
                ++n;
            }
        }
        // Adding n / 2 rounds each channel to the nearest value instead of down.
        return ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
    };
    for (int cy = 0; cy < cellRows; ++cy) {
        for (int cx = 0; cx < width; ++cx) {
            Cell& cell = model.at(model.pictureLeft + cx, model.pictureTop + cy);
            cell.ch = U'\u2580';  // upper half block: foreground above, background below
            cell.fg = average(cx, cy * 2);
            cell.bg = average(cx, cy * 2 + 1);
        }
    }
}

}  // namespace

int rowToLeaveOut(int screenRows) { return screenRows - 1; }

int textRows(const TextGeometry& geometry) {
    // 400 lines of 16-line characters make 25 rows; a partial row at the bottom is not counted.
    return std::max(1, geometry.lines / geometry.charHeight);
}

void buildScreen(const DisplayFrame& frame, int terminalColumns, int terminalRows,
                 ScreenModel& model) {
    // Reset field by field: the cells keep their storage from frame to frame.
    model.cursorVisible = false;
    model.cursorX = model.cursorY = 0;
    model.graphics = false;
    model.pictureLeft = model.pictureTop = model.pictureWidth = model.pictureHalfRows = 0;
    model.omittedRow = -1;
    if (frame.content == DisplayFrame::Content::graphics) {
        buildPicture(frame, terminalColumns, terminalRows, model);
        return;
    }
    const TextGeometry& geometry = frame.geometry;
    const int columns = geometry.columns;
    const int rows = textRows(geometry);
    model.resize(columns, rows);
    // Only a terminal exactly one row short gets this: 24 rows for a 25-row screen leave out row
    // 24. The model still holds all 25 rows, and blank screens are marked too, as this precedes
    // their return.
    if (rows > 1 && terminalRows == rows - 1) model.omittedRow = rowToLeaveOut(rows);
    if (frame.content == DisplayFrame::Content::blank) {
        for (auto& cell : model.cells) cell = Cell{U' ', frame.overscan, frame.overscan, false};
        return;
    }

    const text::Placement placement = text::place(frame, columns, rows);
    for (int r = 0; r < placement.lastRow; ++r) text::buildRow(frame, placement, r, model);
    text::findCursor(frame, placement, model);
    text::showPointers(frame, placement, model);
}

DriverPoint pointerToDriver(const ScreenModel& model, int x, int y, int cellPixelWidth,
                            int cellPixelHeight, int driverWidth, int driverHeight) {
    const long kWidth = std::max(1, driverWidth), kHeight = std::max(1, driverHeight);
    // Both sizes must be positive, or x and y are taken as cells, each one unit wide and high.
    const bool pixels = cellPixelWidth > 0 && cellPixelHeight > 0;
    const int cw = pixels ? cellPixelWidth : 1;
    const int ch = pixels ? cellPixelHeight : 1;
    if (!model.graphics && model.omittedRow >= 0) {
        // Past the left-out row, the terminal's rows are the screen's one further down.
        const int row = y / ch;
        // Moves down by one whole row but keeps the pixel offset within the cell; the last row of
        // the model is the limit.
        if (row >= model.omittedRow) y = std::min(row + 1, model.height - 1) * ch + y % ch;
    }
    // The area the driver's screen covers, in the units of x and y.
    long left = 0, top = 0, width = model.width, height = model.height;
    if (model.graphics) {
        left = model.pictureLeft;
        top = model.pictureTop;
        width = model.pictureWidth;
        height = model.pictureHalfRows / 2;
    }
    left *= cw;
    top *= ch;
    width *= cw;
    height *= ch;
    if (width <= 0 || height <= 0) return {0, 0};
    // Positions in the margins around a picture, or off the screen, land on the nearest edge.
    const long px = std::clamp<long>(x - left, 0, width - 1);
    const long py = std::clamp<long>(y - top, 0, height - 1);
    // Cell (40, 12) of an 80x25 screen becomes (320, 96) in 640x200. As px is at most width - 1,
    // the result stays below the driver's width, and likewise for the height.
    return {static_cast<int>(px * kWidth / width), static_cast<int>(py * kHeight / height)};
}

}  // namespace qx2::terminal
