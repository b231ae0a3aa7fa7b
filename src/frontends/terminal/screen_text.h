// The text-mode half of building a screen model, in pieces that can redo a few rows: where the
// picture's cells land, one row of cells, the cursor, and the arrow pointer's blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/terminal/screen_model.h"
#include "platform/display_frame.h"

namespace qx2::terminal::text {

// Which cells of the frame's grid the model's cells show: model cell (row, column) shows grid
// cell (row + rowShift, column + columnShift), for rows below lastRow and columns below
// lastColumn; the model's other cells stay blank.
struct Placement {
    int rowShift = 0, columnShift = 0;
    int lastRow = 0, lastColumn = 0;
    bool operator==(const Placement&) const = default;
};
Placement place(const DisplayFrame& frame, int modelColumns, int modelRows);

// Model row `row` as the frame's cells give it, before the pointer is taken out.
void buildRow(const DisplayFrame& frame, const Placement& placement, int row, ScreenModel& model);

// The cursor: the first cell, row by row, that holds it.
void findCursor(const DisplayFrame& frame, const Placement& placement, ScreenModel& model);

// Shows in the arrow pointer's cells what they cover, and the pointer as the tip's colours
// swapped. With `rows` (one flag per model row) only the cells of flagged rows are changed,
// and only blocks that reach them are looked for: the rows built afresh since.
void showPointers(const DisplayFrame& frame, const Placement& placement, ScreenModel& model,
                  const std::vector<std::uint8_t>* rows = nullptr);

}  // namespace qx2::terminal::text
