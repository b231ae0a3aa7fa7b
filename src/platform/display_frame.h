// What the monitor shows at one refresh, decoded once from the adapter's registers and memory so
// that every front end shows the same thing. Text modes become a grid of cells, each with its
// character, glyph, final colours, underline, blinking and cursor, placed by the latched start
// address, offset, preset row scan and panning; mode 13h becomes its pixels and their colours.
// The raster scan-out draws a frame, the terminal maps its cells to characters, and the window
// compares frames to find what changed.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/video_adapter.h"

namespace qx2 {

// The text screen's shape as the CRT controller and sequencer set it.
struct TextGeometry {
    int charHeight = 16;  // scan lines per character row
    int columns = 80;     // characters shown per row
    int lines = 400;      // scan lines shown
    int cellWidth = 9;    // dots per character: 9 in VGA and MDA text, else 8
    int pitch = 80;       // characters from one row to the next in memory
    bool operator==(const TextGeometry&) const = default;
};
TextGeometry textGeometry(const VideoAdapter& video);

// Where the text picture comes from in text memory, as latched for the coming refresh: scan
// line y shows character row (y + presetRow) / charHeight, whose first character is at
// address start + row * pitch + bytePan (then wrapping at 64K characters); the row's dots are
// moved pixelShift to the left, so that character c of it starts at picture pixel
// c * cellWidth - pixelShift.
struct TextOrigin {
    int start;
    int presetRow;
    int bytePan;
    int pixelShift;
};
TextOrigin textOrigin(const VideoAdapter& video);

// A DAC value (6 bits) as an 8-bit intensity.
constexpr std::uint8_t dacTo8Bit(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 0x3F) * 255 + 31) / 63);
}

// The colour of text attribute colour `index` (0-15) as the adapter shows it now: through the
// attribute controller's palette and the DAC on a VGA, the EGA's own 64 colours, the MCGA's DAC,
// the fixed CGA colours, or the MDA's intensities; grey on a monochrome monitor.
std::uint32_t textColour(const VideoAdapter& video, bool monochromeMonitor, int index);

// The cursor blinks every 8 refreshes, blinking characters every 16.
constexpr std::uint64_t kCursorBlinkRefreshes = 8;
constexpr std::uint64_t kCharacterBlinkRefreshes = 16;
// The first refresh after `refresh` at which anything blinks.
constexpr std::uint64_t nextBlinkRefresh(std::uint64_t refresh) {
    return (refresh / kCursorBlinkRefreshes + 1) * kCursorBlinkRefreshes;
}

struct TextCell {
    std::uint8_t code = 0x20;
    std::uint8_t formerCode = 0x20;  // what the cell held before its character last changed
    std::uint8_t attribute = 0x07;   // as in text memory
    std::uint8_t map = 0;           // the character map: 0 A (attribute bit 3 set), 1 B
    bool blinks = false;            // hidden in the off half of the blink
    bool underline = false;         // monochrome underline, on the frame's underline line
    bool cursor = false;            // the cursor's location
    bool ninthDotRepeats = false;   // line graphics (C0h-DFh): dot 9 repeats dot 8
    std::uint32_t fg = 0;           // 0x00RRGGBB as the monitor shows them
    std::uint32_t bg = 0;

    // Everything but the cursor's location.
    bool sameLook(const TextCell& other) const {
        return code == other.code && attribute == other.attribute && map == other.map &&
               blinks == other.blinks && underline == other.underline &&
               ninthDotRepeats == other.ninthDotRepeats && fg == other.fg && bg == other.bg;
    }
};

// Rows of cells are compared as bytes (the change watch, the terminal's screen builder): no
// padding may hide between a cell's fields.
static_assert(std::has_unique_object_representations_v<TextCell>);

struct TextCursor {
    bool visible = false;  // switched on and with lines inside the cell
    bool lit = false;      // visible and in the on half of its blink at this refresh
    int firstLine = 0, lastLine = 0;
    std::uint16_t location = 0;  // its character address
    bool operator==(const TextCursor&) const = default;
};

struct DisplayFrame {
    enum class Content { text, blank, graphics };
    static constexpr int kGlyphBytes = 32;  // a character map holds 256 glyphs of 32 rows
    static constexpr std::size_t kMapBytes = 256 * kGlyphBytes;

    Content content = Content::text;
    int width = 0, height = 0;  // the picture, in dots and scan lines

    // Text and blank: the screen's shape.
    TextGeometry geometry;
    // Blank (the attribute controller's display bit off): all of the picture is this colour.
    std::uint32_t overscan = 0;

    // Text: cells of a grid that starts at character address gridStart (the latched start address
    // plus the byte panning), one row and two columns larger than the picture, for what preset
    // rows, panning and rounding to whole cells bring in. Cell (row, column) starts at picture
    // dot (column * cellWidth - pixelShift, row * charHeight - presetRow).
    int gridStart = 0;
    int presetRow = 0;
    int pixelShift = 0;
    int gridColumns = 0, gridRows = 0;
    std::vector<TextCell> cells;              // row-major
    // For each grid row, a stamp that no other decode of any frame gives: rows with the same
    // stamp hold the same cells. Empty when not known (a frame decoded on its own).
    std::vector<std::uint64_t> rowStamps;
    std::array<std::uint32_t, 16> palette{};  // the 16 attribute colours as shown
    bool blinkEnabled = false;                // attribute bit 7 blinks instead of brightening
    bool charactersShown = true;              // blinking characters are in their on half
    int underlineLine = 0;
    TextCursor cursor;
    // The two selected character maps: A for attributes with bit 3 set, B for the others.
    std::array<std::array<std::uint8_t, kMapBytes>, 2> maps{};
    // For each map, a stamp like the rows': the same stamp, the same bytes; 0 when not known.
    std::array<std::uint64_t, 2> mapStamps{};
    // The glyphs that differ from the ROM font of the cell height (the program drew its own).
    std::array<std::bitset<256>, 2> redefined{};

    // Graphics (mode 13h): 320x200 colour numbers and the 256 colours they show.
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 256> colours{};

    const TextCell& cell(int row, int column) const {
        return cells[static_cast<std::size_t>(row * gridColumns + column)];
    }
    // The glyph's rows, one byte each (the leftmost dot in the top bit), charHeight of them.
    const std::uint8_t* glyph(const TextCell& c) const {
        return &maps[c.map][static_cast<std::size_t>(c.code) * kGlyphBytes];
    }
    bool glyphRedefined(const TextCell& c) const { return redefined[c.map][c.code]; }
    // Whether the picture changes by itself from refresh to refresh (nextBlinkRefresh).
    bool blinks() const;
};

// The frame of refresh `refresh` (its number drives the blinking). The latched registers are
// taken as they are: bring the adapter up to the time first (VideoAdapter::advanceTo).
void decodeDisplay(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
                   DisplayFrame& frame);
DisplayFrame decodeDisplay(const VideoAdapter& video, bool monochromeMonitor,
                           std::uint64_t refresh);

// What the last text frame was decoded from, so that the next one need decode again only the
// rows and character maps whose bytes changed: everything about the screen that applies to all
// of it, and each row's bytes of display memory.
struct TextSources {
    bool valid = false;
    int gridStart = 0, gridColumns = 0, gridRows = 0;
    TextGeometry geometry;
    std::array<std::uint32_t, 16> palette{};
    bool blinkEnabled = false, monoAttributes = false, underlineShows = false, ninthDots = false;
    std::uint16_t cursorLocation = 0;
    int fontSelected[2] = {-1, -1};
    // For each grid row, its characters', attributes' and former characters' bytes (the row's
    // span of planes 0 and 1 and of the former characters, one after the other).
    std::vector<std::uint8_t> rowBytes;
};

// Keeps the last frame and decodes again only when the adapter was written to since or the
// blink has moved on, and then only what changed.
class DisplayDecoder {
public:
    const DisplayFrame& decode(const VideoAdapter& video, bool monochromeMonitor,
                               std::uint64_t refresh);
    // How many times a frame has been decoded: while it stays the same, decode gives the frame
    // it gave before.
    std::uint64_t decodes() const { return decodes_; }

private:
    DisplayFrame frame_;
    std::uint64_t decodes_ = 0;
    bool valid_ = false;
    const VideoAdapter* video_ = nullptr;
    bool monochrome_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t blinkPhase_ = 0;
    TextSources sources_;
};

}  // namespace qx2
