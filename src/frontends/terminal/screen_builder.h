// Builds the terminal's screen model frame after frame, redoing only what the display changed:
// while the text screen keeps its shape, only the rows whose cells differ from the last frame's
// (and the rows an arrow pointer over them reaches) are built again, and the renderer is told
// which rows those are. The model is always the one buildScreen makes of the same frame.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/terminal/screen_model.h"
#include "frontends/terminal/screen_text.h"
#include "platform/display_frame.h"

namespace qx2::terminal {

class ScreenBuilder {
public:
    // The model of `frame` for a terminal of `terminalColumns` x `terminalRows`, as
    // buildScreen gives it; changes() then says which of its rows may have changed.
    const ScreenModel& build(const DisplayFrame& frame, int terminalColumns, int terminalRows);
    const ScreenModel& model() const { return model_; }
    const RowChanges& changes() const { return changes_; }
    // Forget the last frame: the next model is built whole.
    void reset() { textKept_ = false; }

private:
    // Whether `frame` has the last text frame's shape, so that it can be built row by row.
    bool sameShape(const DisplayFrame& frame, const text::Placement& placement,
                   int terminalRows) const;
    void keep(const DisplayFrame& frame, const text::Placement& placement, int terminalRows);

    ScreenModel model_;
    RowChanges changes_;
    // The last text frame built: its cells, and what else the model was made from.
    bool textKept_ = false;
    std::vector<TextCell> cells_;
    std::vector<std::uint64_t> stamps_;  // the decoder's stamps of those rows (0: none)
    int gridColumns_ = 0, gridRows_ = 0;
    text::Placement placement_;
    int terminalRows_ = 0;
    TextGeometry geometry_;
    std::array<std::bitset<256>, 2> redefined_{};
    std::vector<std::uint8_t> changedCells_;  // per model row: its grid row's cells changed
};

}  // namespace qx2::terminal
