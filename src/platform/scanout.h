// What the monitor shows: one picture made from the adapter's state, the same for every front
// end. Text modes come from text memory and the font, through the CRT controller's start
// address, offset, preset row scan and cursor, the attribute controller's palette, blink and
// 9-dot rules and pel panning, and the DAC; mode 13h from its frame buffer and the DAC.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video_adapter.h"

namespace qx2 {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row-major
};

// The text screen's shape as the CRT controller and sequencer set it.
struct TextGeometry {
    int charHeight;  // scan lines per character row
    int columns;     // characters shown per row
    int lines;       // scan lines shown
    int cellWidth;   // dots per character: 9 in VGA text, else 8
    int pitch;       // characters from one row to the next in memory
};
TextGeometry textGeometry(const VideoAdapter& video);

// `frame` counts refreshes; it drives the cursor's and the characters' blinking.
void scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame,
             Picture& picture);
Picture scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame);
// Only scan lines [firstLine, firstLine + lineCount) of a picture made before by scanOut; they
// come out exactly as in a whole scan-out. Should the display's size no longer be the
// picture's, the whole picture is made afresh.
void scanOutLines(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame,
                  int firstLine, int lineCount, Picture& picture);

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
// the fixed CGA colours, or the MDA's intensities.
std::uint32_t textColour(const VideoAdapter& video, bool monochromeMonitor, int index);

}  // namespace qx2
