#include "platform/scanout.h"

#include <algorithm>
#include <cstring>

namespace qx2 {
namespace {

// For each glyph byte, a mask per dot: all ones where the dot is lit.
struct DotMasks {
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

// Scan line y of a text frame into `row` (frame.width pixels). Panned rows are drawn into
// `cellDots` first, whole cells from the first one the shift reaches into.
void textLine(const DisplayFrame& frame, int y, std::vector<std::uint32_t>& cellDots,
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
    const int columns = std::min(
        frame.gridColumns, (frame.width + frame.pixelShift + g.cellWidth - 1) / g.cellWidth);
    const bool direct = frame.pixelShift == 0 && columns * g.cellWidth == frame.width;
    if (!direct) cellDots.resize(static_cast<std::size_t>(columns * g.cellWidth));
    std::uint32_t* dots = direct ? row : cellDots.data();
    const TextCell* cell = &frame.cell(gridRow, 0);
    // Taken into locals, so that the compiler knows the writes to the picture leave them be.
    const int cellWidth = g.cellWidth;
    const std::uint8_t* const maps[2] = {frame.maps[0].data() + lineInChar,
                                         frame.maps[1].data() + lineInChar};
    for (int column = 0; column < columns; ++column, ++cell) {
        std::uint8_t glyph = maps[cell->map & 1][static_cast<std::size_t>(cell->code) * DisplayFrame::kGlyphBytes];
        if (cell->blinks && blinkedOff) glyph = 0;
        if (cell->underline && underlineLine) glyph = 0xFF;
        if (cell->cursor && cursorLine) glyph = 0xFF;
        const std::uint32_t fg = cell->fg, bg = cell->bg;
        const std::uint32_t diff = fg ^ bg;
        const std::uint32_t* masks = kDotMasks.masks[glyph];
        // Four dots at a time.
        FourDots left, right;
        std::memcpy(&left, masks, sizeof left);
        std::memcpy(&right, masks + 4, sizeof right);
        const FourDots background = {bg, bg, bg, bg}, change = {diff, diff, diff, diff};
        left = background ^ (change & left);
        right = background ^ (change & right);
        std::uint32_t* out = dots + column * cellWidth;
        std::memcpy(out, &left, sizeof left);
        std::memcpy(out + 4, &right, sizeof right);
        if (cellWidth == 9) out[8] = (cell->ninthDotRepeats && (glyph & 1)) ? fg : bg;
    }
    if (!direct) std::copy_n(cellDots.begin() + frame.pixelShift, frame.width, row);
}

// Makes lines [firstLine, firstLine + lineCount) of the picture; the whole picture, sized
// afresh, when `whole` is set or the picture's size is not the frame's.
void scan(const DisplayFrame& frame, int firstLine, int lineCount, bool whole, Picture& picture) {
    const int width = frame.width, height = frame.height;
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
    }
    firstLine = std::clamp(firstLine, 0, height);
    const int lastLine = std::clamp(firstLine + std::max(lineCount, 0), firstLine, height);
    const auto rowStart = [&](int y) {
        return picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
    };
    switch (frame.content) {
        case DisplayFrame::Content::graphics:
            for (auto i = static_cast<std::size_t>(firstLine) * 320;
                 i < static_cast<std::size_t>(lastLine) * 320; ++i) {
                picture.pixels[i] = frame.colours[frame.pixels[i]];
            }
            return;
        case DisplayFrame::Content::blank:
            std::fill(rowStart(firstLine), rowStart(lastLine), frame.overscan);
            return;
        case DisplayFrame::Content::text: {
            std::vector<std::uint32_t> cellDots;
            for (int y = firstLine; y < lastLine; ++y) textLine(frame, y, cellDots, &*rowStart(y));
            return;
        }
    }
}

}  // namespace

void scanOut(const DisplayFrame& frame, Picture& picture) {
    scan(frame, 0, 0, true, picture);
}

Picture scanOut(const DisplayFrame& frame) {
    Picture picture;
    scanOut(frame, picture);
    return picture;
}

void scanOutLines(const DisplayFrame& frame, int firstLine, int lineCount, Picture& picture) {
    scan(frame, firstLine, lineCount, false, picture);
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
    scanOutLines(decodeDisplay(video, monochromeMonitor, refresh), firstLine, lineCount, picture);
}

}  // namespace qx2
