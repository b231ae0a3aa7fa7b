// Tells when the monitor picture may have changed, so that an idle screen costs no scan-out and
// no drawing: the decoded frame of the last drawn refresh, compared with each new one.
#pragma once

#include <utility>
#include <vector>

#include "platform/display_frame.h"

namespace qx2 {

// Scan lines [first, first + count) of the picture, and of them the pixels
// [left, left + width).
struct LineBand {
    int first = 0;
    int count = 0;
    int left = 0;
    int width = 0;
    bool operator==(const LineBand&) const = default;
};

// What may differ in the picture since the last look.
struct DisplayChange {
    bool whole = false;           // anything at all (a new mode, colours, font, scrolling)
    std::vector<LineBand> bands;  // else just these lines: top to bottom, apart, not touching
    bool any() const { return whole || !bands.empty(); }
};

class DisplayWatch {
public:
    // What in `frame` can differ from the frame of the last call that found a difference (the
    // whole picture on the first call). Remembers the frame when it differs.
    DisplayChange update(const DisplayFrame& frame);
    // True when `frame` can differ from the one of the last call that returned true (always
    // true on the first call). Remembers the frame.
    bool changed(const DisplayFrame& frame) { return update(frame).any(); }
    // The same test without remembering anything.
    bool differs(const DisplayFrame& frame) const { return compare(frame).any(); }
    // Forget the remembered frame: the next call reports a change.
    void reset() { primed_ = false; }

private:
    DisplayChange compare(const DisplayFrame& now) const;
    // For each scan line the pixels that may differ, [first, second); empty when none.
    using Spans = std::vector<std::pair<int, int>>;
    void textLines(const DisplayFrame& now, Spans& lines) const;
    void graphicsLines(const DisplayFrame& now, Spans& lines) const;

    bool primed_ = false;
    DisplayFrame shown_;
};

}  // namespace qx2
