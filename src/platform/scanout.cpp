/*
 * Turns a decoded display frame into rows of 32-bit colours. The public overloads end in scan(),
 * which settles whether the whole picture or a part is made, clips the part to the frame and goes
 * by the frame's content; text goes line by line through textLine(). The overloads that take an
 * adapter decode a frame from it first. Nothing is kept between calls here, so a partial scan-out
 * relies on the pixels the caller's picture already holds.
 */
#include "platform/scanout.h"

#include <algorithm>
#include <cstring>

namespace qx2 {
namespace {

// For each glyph byte, a mask per dot: all ones where the dot is lit.
struct DotMasks {
    // Dot 0 is the leftmost and comes from bit 7: glyph 80h has all ones in masks[0x80][0] and
    // zeros in the other seven.
    std::uint32_t masks[256][8];
    constexpr DotMasks() : masks{} {
        for (int glyph = 0; glyph < 256; ++glyph) {
            for (int bit = 0; bit < 8; ++bit) {
                masks[glyph][bit] = (glyph & (0x80 >> bit)) ? 0xFFFFFFFFu : 0u;
            }
        }
    }
};
constexpr DotMasks kDotMasks;

// Four pixels in one vector register.
using FourDots = std::uint32_t __attribute__((vector_size(16)));

// The dots [first, end) of a line.
struct DotSpan {
    int first, end;
};

// Scan line y of a text frame into `row` (frame.width pixels), at least the cells holding the
// dots of `span`. Panned rows are drawn whole, into `cellDots` first, whole cells from the
// first one the shift reaches into.
void textLine(const DisplayFrame& frame, int y, DotSpan span, std::vector<std::uint32_t>& cellDots,
              std::uint32_t* row) {
    const TextGeometry& g = frame.geometry;
    const int rowLine = y + frame.presetRow;
    const int gridRow = rowLine / g.charHeight;
    const int lineInChar = rowLine % g.charHeight;
    const TextCursor& cursor = frame.cursor;
    const bool cursorLine =
        cursor.lit && lineInChar >= cursor.firstLine && lineInChar <= cursor.lastLine;
    const bool underlineLine = lineInChar == frame.underlineLine;
    const bool blinkedOff = !frame.charactersShown;
    // Rounded up, so that a cell only partly in view is drawn too: 720 dots panned by 3 with 9-dot
    // cells need (720 + 3 + 8) / 9 = 81 columns. The copy at the end reads frame.width dots from
    // pixelShift on, so the grid has to reach that far.
    const int columns = std::min(
        frame.gridColumns, (frame.width + frame.pixelShift + g.cellWidth - 1) / g.cellWidth);
    // Cells may be written straight into the row only when they fill it exactly; otherwise the
    // last cell would run past the row's end.
    const bool direct = frame.pixelShift == 0 && columns * g.cellWidth == frame.width;
    if (!direct) cellDots.resize(static_cast<std::size_t>(columns * g.cellWidth));
    std::uint32_t* dots = direct ? row : cellDots.data();
    // The span is widened to whole cells: dots 10 to 20 of 9-dot cells give columns 1 and 2, that
    // is dots 9 to 26.
    const int firstColumn = direct ? span.first / g.cellWidth : 0;
    const int endColumn =
        direct ? std::min(columns, (span.end + g.cellWidth - 1) / g.cellWidth) : columns;
    const TextCell* cell = &frame.cell(gridRow, firstColumn);
    // Taken into locals, so that the compiler knows the writes to the picture leave them be.
    const int cellWidth = g.cellWidth;
    const std::uint8_t* const maps[2] = {frame.maps[0].data() + lineInChar,
                                         frame.maps[1].data() + lineInChar};
    for (int column = firstColumn; column < endColumn; ++column, ++cell) {
        std::uint8_t glyph = maps[cell->map & 1][static_cast<std::size_t>(cell->code) * DisplayFrame::kGlyphBytes];
        // The order matters: blinking blanks the glyph first, so the underline and the cursor
        // still show on a character that is blinked off.
        if (cell->blinks && blinkedOff) glyph = 0;
        if (cell->underline && underlineLine) glyph = 0xFF;
        if (cell->cursor && cursorLine) glyph = 0xFF;
        const std::uint32_t fg = cell->fg, bg = cell->bg;
        // Exclusive-or with this difference turns the background into the foreground, so masking
        // it picks one of the two for each dot without a branch.
        const std::uint32_t diff = fg ^ bg;
        const std::uint32_t* masks = kDotMasks.masks[glyph];
        // Four dots at a time.
        FourDots left, right;
        // Copied, since the mask table is aligned for 32-bit values and not for a 16-byte vector.
        std::memcpy(&left, masks, sizeof left);
        std::memcpy(&right, masks + 4, sizeof right);
        const FourDots background = {bg, bg, bg, bg}, change = {diff, diff, diff, diff};
        left = background ^ (change & left);
        right = background ^ (change & right);
        std::uint32_t* out = dots + column * cellWidth;
        // Eight dots are written whatever the cell width, so cells must be at least 8 dots wide.
        std::memcpy(out, &left, sizeof left);
        std::memcpy(out + 4, &right, sizeof right);
        if (cellWidth == 9) out[8] = (cell->ninthDotRepeats && (glyph & 1)) ? fg : bg;
    }
    if (!direct) std::copy_n(cellDots.begin() + frame.pixelShift, frame.width, row);
}

// Makes lines [firstLine, firstLine + lineCount) of the picture, of them at least the dots of
// `span`; the whole picture, sized afresh, when `whole` is set or the picture's size is not the
// frame's.
void scan(const DisplayFrame& frame, int firstLine, int lineCount, DotSpan span, bool whole,
          Picture& picture) {
    const int width = frame.width, height = frame.height;
    // The pixel count is checked as well as the two sizes, because the pixel vector can be changed
    // apart from them and the rows below are indexed without a check.
    if (picture.width != width || picture.height != height ||
        picture.pixels.size() !=
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        whole = true;
    }
    if (whole) {
        picture.width = width;
        picture.height = height;
        picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        firstLine = 0;
        lineCount = height;
        span = {0, width};
    }
    span.first = std::clamp(span.first, 0, width);
    span.end = std::clamp(span.end, span.first, width);
    firstLine = std::clamp(firstLine, 0, height);
    const int lastLine = std::clamp(firstLine + std::max(lineCount, 0), firstLine, height);
    const auto rowStart = [&](int y) {
        return picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
    };
    switch (frame.content) {
        case DisplayFrame::Content::graphics:
            for (int y = firstLine; y < lastLine; ++y) {
                const auto line = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                for (auto i = line + static_cast<std::size_t>(span.first);
                     i < line + static_cast<std::size_t>(span.end); ++i) {
                    picture.pixels[i] = frame.colours[frame.pixels[i]];
                }
            }
            return;
        case DisplayFrame::Content::blank:
            for (int y = firstLine; y < lastLine; ++y) {
                std::fill(rowStart(y) + span.first, rowStart(y) + span.end, frame.overscan);
            }
            return;
        case DisplayFrame::Content::text: {
            // Kept across the lines, so that panned rows share one allocation.
            std::vector<std::uint32_t> cellDots;
            for (int y = firstLine; y < lastLine; ++y) {
                textLine(frame, y, span, cellDots, &*rowStart(y));
            }
            return;
        }
    }
}

}  // namespace

void scanOut(const DisplayFrame& frame, Picture& picture) {
    scan(frame, 0, 0, {0, 0}, true, picture);
}

Picture scanOut(const DisplayFrame& frame) {
    Picture picture;
    scanOut(frame, picture);
    return picture;
}

void scanOutLines(const DisplayFrame& frame, int firstLine, int lineCount, Picture& picture) {
    scan(frame, firstLine, lineCount, {0, frame.width}, false, picture);
}

void scanOutLines(const DisplayFrame& frame, int firstLine, int lineCount, int firstDot,
                  int dotCount, Picture& picture) {
    // A negative dot count becomes an empty span instead of one that ends before it begins.
    scan(frame, firstLine, lineCount, {firstDot, firstDot + std::max(dotCount, 0)}, false, picture);
}

void scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
             Picture& picture) {
    scanOut(decodeDisplay(video, monochromeMonitor, refresh), picture);
}

Picture scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh) {
    return scanOut(decodeDisplay(video, monochromeMonitor, refresh));
}

void scanOutLines(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
                  int firstLine, int lineCount, Picture& picture) {
    // The whole frame is decoded even for a few lines; only the drawing is limited to them.
    scanOutLines(decodeDisplay(video, monochromeMonitor, refresh), firstLine, lineCount, picture);
}

}  // namespace qx2
