#include "frontends/terminal/screen_text.h"

#include <algorithm>
#include <utility>

#include "common/cp437.h"

namespace qx2::terminal::text {

Placement place(const DisplayFrame& frame, int modelColumns, int modelRows) {
    // Scrolling, as the scan-out places the picture, to the nearest whole cell.
    const TextGeometry& geometry = frame.geometry;
    Placement p;
    p.rowShift = (frame.presetRow + geometry.charHeight / 2) / geometry.charHeight;
    p.columnShift = (frame.pixelShift + geometry.cellWidth / 2) / geometry.cellWidth;
    p.lastRow = std::min(modelRows, frame.gridRows - p.rowShift);
    p.lastColumn = std::min(modelColumns, frame.gridColumns - p.columnShift);
    return p;
}

void buildRow(const DisplayFrame& frame, const Placement& placement, int row, ScreenModel& model) {
    if (placement.lastColumn <= 0) return;
    const TextCell* shown = &frame.cell(row + placement.rowShift, placement.columnShift);
    Cell* cell = &model.at(0, row);
    for (int c = 0; c < placement.lastColumn; ++c, ++shown, ++cell) {
        cell->fg = shown->fg;
        cell->bg = shown->bg;
        cell->underline = shown->underline;
        // A terminal has no glyphs to redefine: every cell shows the character it holds.
        cell->ch = cp437::toUnicode(shown->code);
    }
}

void findCursor(const DisplayFrame& frame, const Placement& placement, ScreenModel& model) {
    model.cursorVisible = false;
    model.cursorX = model.cursorY = 0;
    if (!frame.cursor.visible) return;
    for (int r = 0; r < placement.lastRow; ++r) {
        for (int c = 0; c < placement.lastColumn; ++c) {
            if (frame.cell(r + placement.rowShift, c + placement.columnShift).cursor) {
                model.cursorVisible = true;
                model.cursorX = c;
                model.cursorY = r;
                return;
            }
        }
    }
}

// The arrow pointer: its cells hold the pointer's own characters, whose glyphs show the covered
// ones with the arrow drawn over them. Here they show what they covered, and the pointer is the
// cell of the arrow's tip with its colours swapped. The program may write into the block while
// the pointer is up (the title's marquee runs under its top row), so a block is the pointer's
// where at least half of its cells still hold their codes; the cells written since show what
// they hold.
void showPointers(const DisplayFrame& frame, const Placement& placement, ScreenModel& model,
                  const std::vector<std::uint8_t>* rows) {
    const int lastRow = placement.lastRow, lastColumn = placement.lastColumn;
    auto shownAt = [&](int r, int c) -> const TextCell& {
        return frame.cell(r + placement.rowShift, c + placement.columnShift);
    };
    auto pointerCode = [&](int r, int c, int index) {
        const TextCell& shown = shownAt(r, c);
        return shown.code == kArrowFirstCode + index && frame.glyphRedefined(shown);
    };
    auto flagged = [&](int r) { return !rows || (*rows)[static_cast<std::size_t>(r)] != 0; };
    // A block reaches a row at most kArrowBlockSize - 1 rows away from any of its cells.
    auto nearFlagged = [&](int r) {
        if (!rows) return true;
        const int from = std::max(0, r - (kArrowBlockSize - 1));
        const int to = std::min(lastRow - 1, r + (kArrowBlockSize - 1));
        for (int near = from; near <= to; ++near) {
            if (flagged(near)) return true;
        }
        return false;
    };
    std::vector<std::pair<int, int>> blocks;  // the tip cells (row, column) of those found
    for (int r = 0; r < lastRow; ++r) {
        if (!nearFlagged(r)) continue;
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
                if (!flagged(top + dr)) continue;
                for (int dc = 0; dc < width; ++dc) {
                    if (!pointerCode(top + dr, left + dc, dr * kArrowBlockSize + dc)) continue;
                    model.at(left + dc, top + dr).ch =
                        cp437::toUnicode(shownAt(top + dr, left + dc).formerCode);
                }
            }
            if (flagged(top)) {
                Cell& tip = model.at(left, top);
                std::swap(tip.fg, tip.bg);
            }
        }
    }
}

}  // namespace qx2::terminal::text
