/*
 * Keeps one screen model in step with the display. A frame that is not text, or whose shape
 * differs from the text frame kept last, goes whole through buildScreen; otherwise its rows are
 * compared with the kept cells, and only those that differ, with their neighbours, are built
 * again. The kept cells, stamps and shape must describe the frame the model was made from, since
 * the comparisons rest on them.
 */
#include "frontends/terminal/screen_builder.h"

#include <algorithm>
#include <cstring>

namespace qx2::terminal {

const ScreenModel& ScreenBuilder::build(const DisplayFrame& frame, int terminalColumns,
                                        int terminalRows) {
    const bool isText = frame.content == DisplayFrame::Content::text;
    const text::Placement placement =
        isText ? text::place(frame, frame.geometry.columns, textRows(frame.geometry))
             : text::Placement{};
    if (!isText || !sameShape(frame, placement, terminalRows)) {
        buildScreen(frame, terminalColumns, terminalRows, model_);
        changes_.all = true;
        // Stays false after a blank or graphics frame, so the next text frame is built whole
        // whatever its shape.
        textKept_ = false;
        if (isText) keep(frame, placement, terminalRows);
        return model_;
    }

    // The rows whose cells changed, and those an arrow pointer over them can reach: a block of
    // the pointer's is valid or not by all of its cells.
    const auto rows = static_cast<std::size_t>(model_.height);
    const auto rowBytes = sizeof(TextCell) * static_cast<std::size_t>(gridColumns_);
    changedCells_.assign(rows, 0);
    changes_.all = false;
    changes_.rows.assign(rows, 0);
    const bool stamped = frame.rowStamps.size() == static_cast<std::size_t>(gridRows_);
    for (int r = 0; r < placement.lastRow; ++r) {
        const int gridRow = r + placement.rowShift;
        // A row the decoder did not decode again holds the cells it held.
        std::uint64_t& keptStamp = stamps_[static_cast<std::size_t>(gridRow)];
        const std::uint64_t stamp = stamped ? frame.rowStamps[static_cast<std::size_t>(gridRow)] : 0;
        if (stamp != 0 && stamp == keptStamp) continue;
        // Stored even if the cells prove equal, so the next frame with this stamp skips the
        // compare. Storing 0 for an unstamped frame matters as well: an older stamp left here
        // could match later, though the cells had changed in between.
        keptStamp = stamp;
        const TextCell* kept = &cells_[static_cast<std::size_t>(gridRow * gridColumns_)];
        if (std::memcmp(kept, &frame.cell(gridRow, 0), rowBytes) == 0) continue;
        changedCells_[static_cast<std::size_t>(r)] = 1;
        // A change in row 10 flags rows 8 to 12: a block of three that starts in row 8 still
        // reaches row 10, and one that starts in row 10 ends in row 12.
        const int from = std::max(0, r - (kArrowBlockSize - 1));
        const int to = std::min(placement.lastRow - 1, r + (kArrowBlockSize - 1));
        for (int near = from; near <= to; ++near) changes_.rows[static_cast<std::size_t>(near)] = 1;
    }
    bool any = false;
    for (int r = 0; r < placement.lastRow; ++r) {
        if (!changes_.rows[static_cast<std::size_t>(r)]) continue;
        any = true;
        text::buildRow(frame, placement, r, model_);
    }
    // Done before the early return because the cursor can move while no cell changes; the row
    // flags do not report such a move.
    text::findCursor(frame, placement, model_);
    if (!any) return model_;
    text::showPointers(frame, placement, model_, &changes_.rows);
    for (int r = 0; r < placement.lastRow; ++r) {
        // Neighbours flagged only for the pointer's sake already equal their kept cells, so they
        // need no copy.
        if (!changedCells_[static_cast<std::size_t>(r)]) continue;
        const int gridRow = r + placement.rowShift;
        std::memcpy(&cells_[static_cast<std::size_t>(gridRow * gridColumns_)],
                    &frame.cell(gridRow, 0), rowBytes);
    }
    return model_;
}

// The terminal's width is not compared, since a text model takes its columns from the geometry;
// its height is, because it decides whether a row is left out.
bool ScreenBuilder::sameShape(const DisplayFrame& frame, const text::Placement& placement,
                              int terminalRows) const {
    return textKept_ && frame.content == DisplayFrame::Content::text &&
           frame.gridColumns == gridColumns_ && frame.gridRows == gridRows_ &&
           placement == placement_ && terminalRows == terminalRows_ &&
           frame.geometry == geometry_ && frame.redefined == redefined_;
}

void ScreenBuilder::keep(const DisplayFrame& frame, const text::Placement& placement,
                         int terminalRows) {
    cells_ = frame.cells;
    stamps_ = frame.rowStamps;
    // One entry per grid row even if the frame brought no stamps, because build() indexes this by
    // grid row.
    stamps_.resize(static_cast<std::size_t>(frame.gridRows), 0);
    gridColumns_ = frame.gridColumns;
    gridRows_ = frame.gridRows;
    placement_ = placement;
    terminalRows_ = terminalRows;
    geometry_ = frame.geometry;
    redefined_ = frame.redefined;
    textKept_ = true;
}

}  // namespace qx2::terminal
