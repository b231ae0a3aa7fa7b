#include "frontends/terminal/screen_model.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/cp437.h"

namespace qx2::terminal {
namespace {

void buildPicture(const DisplayFrame& frame, int columns, int rows, ScreenModel& model) {
    model.resize(columns, rows);
    for (auto& cell : model.cells) cell = Cell{U' ', 0, 0, false};
    model.graphics = true;
    // Half cells are about square, so the 4:3 picture is 4 half cells wide for 3 high.
    int halfRows = rows * 2;
    int width = halfRows * 4 / 3;
    if (width > columns) {
        width = columns;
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
    const int rows = std::max(1, geometry.lines / geometry.charHeight);
    model.resize(columns, rows);
    if (rows > 1 && terminalRows == rows - 1) model.omittedRow = rowToLeaveOut(rows);
    if (frame.content == DisplayFrame::Content::blank) {
        for (auto& cell : model.cells) cell = Cell{U' ', frame.overscan, frame.overscan, false};
        return;
    }

    // Scrolling, as the scan-out places the picture, to the nearest whole cell.
    const int rowShift = (frame.presetRow + geometry.charHeight / 2) / geometry.charHeight;
    const int columnShift = (frame.pixelShift + geometry.cellWidth / 2) / geometry.cellWidth;
    const int lastRow = std::min(rows, frame.gridRows - rowShift);
    const int lastColumn = std::min(columns, frame.gridColumns - columnShift);
    auto shownAt = [&](int r, int c) -> const TextCell& {
        return frame.cell(r + rowShift, c + columnShift);
    };
    for (int r = 0; r < lastRow; ++r) {
        for (int c = 0; c < lastColumn; ++c) {
            const TextCell& shown = shownAt(r, c);
            Cell& cell = model.at(c, r);
            cell.fg = shown.fg;
            cell.bg = shown.bg;
            cell.underline = shown.underline;
            // A terminal has no glyphs to redefine: every cell shows the character it holds.
            cell.ch = cp437::toUnicode(shown.code);
            if (frame.cursor.visible && shown.cursor && !model.cursorVisible) {
                model.cursorVisible = true;
                model.cursorX = c;
                model.cursorY = r;
            }
        }
    }

    // The arrow pointer: its cells hold the pointer's own characters, whose glyphs show the
    // covered ones with the arrow drawn over them. Here they show what they covered, and the
    // pointer is the cell of the arrow's tip with its colours swapped. The program may write
    // into the block while the pointer is up (the title's marquee runs under its top row), so a
    // block is the pointer's where at least half of its cells still hold their codes; the cells
    // written since show what they hold.
    auto pointerCode = [&](int r, int c, int index) {
        const TextCell& shown = shownAt(r, c);
        return shown.code == kArrowFirstCode + index && frame.glyphRedefined(shown);
    };
    std::vector<std::pair<int, int>> blocks;  // the tip cells (row, column) of those found
    for (int r = 0; r < lastRow; ++r) {
        for (int c = 0; c < lastColumn; ++c) {
            const int index = shownAt(r, c).code - kArrowFirstCode;
            if (index < 0 || index >= kArrowBlockSize * kArrowBlockSize) continue;
            if (!pointerCode(r, c, index)) continue;
            // The block this cell would belong to.
            const int top = r - index / kArrowBlockSize, left = c - index % kArrowBlockSize;
            if (top < 0 || left < 0) continue;
            if (std::find(blocks.begin(), blocks.end(), std::pair{top, left}) != blocks.end()) {
                continue;
            }
            const int height = std::min(kArrowBlockSize, lastRow - top);
            const int width = std::min(kArrowBlockSize, lastColumn - left);
            int held = 0;
            for (int dr = 0; dr < height; ++dr) {
                for (int dc = 0; dc < width; ++dc) {
                    held += pointerCode(top + dr, left + dc, dr * kArrowBlockSize + dc);
                }
            }
            if (2 * held < height * width) continue;
            blocks.emplace_back(top, left);
            for (int dr = 0; dr < height; ++dr) {
                for (int dc = 0; dc < width; ++dc) {
                    if (!pointerCode(top + dr, left + dc, dr * kArrowBlockSize + dc)) continue;
                    model.at(left + dc, top + dr).ch =
                        cp437::toUnicode(shownAt(top + dr, left + dc).formerCode);
                }
            }
            Cell& tip = model.at(left, top);
            std::swap(tip.fg, tip.bg);
        }
    }
}

DriverPoint pointerToDriver(const ScreenModel& model, int x, int y, int cellPixelWidth,
                            int cellPixelHeight, int driverWidth, int driverHeight) {
    const long kWidth = std::max(1, driverWidth), kHeight = std::max(1, driverHeight);
    const bool pixels = cellPixelWidth > 0 && cellPixelHeight > 0;
    const int cw = pixels ? cellPixelWidth : 1;
    const int ch = pixels ? cellPixelHeight : 1;
    if (!model.graphics && model.omittedRow >= 0) {
        // Past the left-out row, the terminal's rows are the screen's one further down.
        const int row = y / ch;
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
    const long px = std::clamp<long>(x - left, 0, width - 1);
    const long py = std::clamp<long>(y - top, 0, height - 1);
    return {static_cast<int>(px * kWidth / width), static_cast<int>(py * kHeight / height)};
}

}  // namespace qx2::terminal
