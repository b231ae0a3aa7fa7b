#include "frontends/common/display_watch.h"

#include <algorithm>
#include <cstring>

namespace qx2 {
namespace {

// Maps with the same stamp hold the same bytes (see DisplayFrame::mapStamps).
bool sameMaps(const DisplayFrame& a, const DisplayFrame& b) {
    const bool stamped = a.mapStamps[0] != 0 && a.mapStamps[1] != 0;
    return (stamped && a.mapStamps == b.mapStamps) || a.maps == b.maps;
}

// Whether two frames lay the picture out alike, so that it can change in part: the same kind
// and size, and for text the same placement and font. (A text cell carries its colours as
// shown, so new colours, a fade's step for one, are found cell by cell.)
bool sameLayout(const DisplayFrame& a, const DisplayFrame& b) {
    if (a.content != b.content || a.width != b.width || a.height != b.height) return false;
    switch (a.content) {
        case DisplayFrame::Content::graphics:
            return a.colours == b.colours;
        case DisplayFrame::Content::blank:
            return a.overscan == b.overscan;
        case DisplayFrame::Content::text:
            return a.geometry == b.geometry && a.gridStart == b.gridStart &&
                   a.presetRow == b.presetRow && a.pixelShift == b.pixelShift &&
                   a.gridColumns == b.gridColumns && a.gridRows == b.gridRows &&
                   a.blinkEnabled == b.blinkEnabled &&
                   a.underlineLine == b.underlineLine && sameMaps(a, b);
    }
    return false;
}

// Whether any of a cell's dots can show its foreground colour: a lit dot in its glyph, or the
// underline or the cursor, which light a whole line.
bool showsForeground(const DisplayFrame& frame, const TextCell& cell) {
    if (cell.underline || (cell.cursor && frame.cursor.visible)) return true;
    const std::uint8_t* rows = frame.glyph(cell);
    for (int line = 0; line < frame.geometry.charHeight; ++line) {
        if (rows[line] != 0) return true;
    }
    return false;
}

// Whether a cell looks the same in two frames of the same layout: the same in everything but
// perhaps a foreground colour that none of its dots shows (a space as the colours fade).
bool looksTheSame(const TextCell& before, const TextCell& after, const DisplayFrame& now) {
    if (before.sameLook(after)) return true;
    TextCell recoloured = before;
    recoloured.fg = after.fg;
    return recoloured.sameLook(after) && !showsForeground(now, after);
}

}  // namespace

DisplayChange DisplayWatch::update(const DisplayFrame& frame) {
    DisplayChange change = compare(frame);
    if (change.any()) {
        shown_ = frame;
        primed_ = true;
    }
    return change;
}

DisplayChange DisplayWatch::compare(const DisplayFrame& now) const {
    DisplayChange change;
    if (!primed_ || !sameLayout(shown_, now)) {
        change.whole = true;
        return change;
    }
    Spans lines;
    switch (now.content) {
        case DisplayFrame::Content::graphics:
            graphicsLines(now, lines);
            break;
        case DisplayFrame::Content::text:
            textLines(now, lines);
            break;
        case DisplayFrame::Content::blank:
            break;
    }
    for (int y = 0; y < static_cast<int>(lines.size()); ++y) {
        const auto [left, right] = lines[static_cast<std::size_t>(y)];
        if (left >= right) continue;
        if (!change.bands.empty() && change.bands.back().first + change.bands.back().count == y) {
            LineBand& band = change.bands.back();
            ++band.count;
            const int end = std::max(band.left + band.width, right);
            band.left = std::min(band.left, left);
            band.width = end - band.left;
        } else {
            change.bands.push_back({y, 1, left, right - left});
        }
    }
    return change;
}

void DisplayWatch::graphicsLines(const DisplayFrame& now, Spans& lines) const {
    lines.assign(static_cast<std::size_t>(now.height), {0, 0});
    for (int y = 0; y < now.height; ++y) {
        int left = now.width, right = 0;
        for (int x = 0; x < now.width; ++x) {
            const auto i = static_cast<std::size_t>(y * now.width + x);
            if (shown_.pixels[i] != now.pixels[i]) {
                left = std::min(left, x);
                right = x + 1;
            }
        }
        if (left < right) lines[static_cast<std::size_t>(y)] = {left, right};
    }
}

void DisplayWatch::textLines(const DisplayFrame& now, Spans& lines) const {
    const TextGeometry& geometry = now.geometry;
    lines.assign(static_cast<std::size_t>(geometry.lines), {0, 0});
    const bool cursorChanged = !(shown_.cursor == now.cursor);
    const bool charactersBlinked = shown_.charactersShown != now.charactersShown;
    const bool cellsAlone = !cursorChanged && !charactersBlinked;
    // Rows with the same stamp hold the same cells (see DisplayFrame::rowStamps).
    const auto rows = static_cast<std::size_t>(now.gridRows);
    const bool stamped = shown_.rowStamps.size() == rows && now.rowStamps.size() == rows;
    for (int row = 0; row < now.gridRows; ++row) {
        const auto r = static_cast<std::size_t>(row);
        if (cellsAlone && stamped && now.rowStamps[r] != 0 && now.rowStamps[r] == shown_.rowStamps[r]) {
            continue;
        }
        // Most rows are as they were, down to the byte.
        if (cellsAlone && std::memcmp(&shown_.cell(row, 0), &now.cell(row, 0),
                                      sizeof(TextCell) * static_cast<std::size_t>(now.gridColumns)) == 0) {
            continue;
        }
        int left = now.width, right = 0;
        for (int column = 0; column < now.gridColumns; ++column) {
            const TextCell& before = shown_.cell(row, column);
            const TextCell& after = now.cell(row, column);
            const bool dirty = !looksTheSame(before, after, now) || (charactersBlinked && after.blinks) ||
                               (cursorChanged && ((shown_.cursor.lit && before.cursor) ||
                                                  (now.cursor.lit && after.cursor)));
            if (!dirty) continue;
            // The cell's dots as panning places them in the picture.
            const int x = column * geometry.cellWidth - now.pixelShift;
            left = std::min(left, std::max(x, 0));
            right = std::max(right, std::min(x + geometry.cellWidth, now.width));
        }
        if (left >= right) continue;
        const int first = std::max(row * geometry.charHeight - now.presetRow, 0);
        const int last = std::min((row + 1) * geometry.charHeight - now.presetRow, geometry.lines);
        for (int y = first; y < last; ++y) lines[static_cast<std::size_t>(y)] = {left, right};
    }
}

}  // namespace qx2
