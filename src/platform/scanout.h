// The raster picture the monitor shows, drawn from a decoded frame (display_frame.h): text as
// glyph dots in the cells' colours, with the cursor, underline, blinking and the 9-dot rule,
// shifted by the preset row scan and pel panning; mode 13h as its pixels' colours.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display_frame.h"

namespace qx2 {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row-major
};

void scanOut(const DisplayFrame& frame, Picture& picture);
Picture scanOut(const DisplayFrame& frame);
// Only scan lines [firstLine, firstLine + lineCount) of a picture made before by scanOut; they
// come out exactly as in a whole scan-out. Should the frame's size no longer be the picture's,
// the whole picture is made afresh.
void scanOutLines(const DisplayFrame& frame, int firstLine, int lineCount, Picture& picture);
// The same for dots [firstDot, firstDot + dotCount) of those lines only (at least: text is
// made in whole cells, and a panned line whole); the rest of each line is left as it is.
void scanOutLines(const DisplayFrame& frame, int firstLine, int lineCount, int firstDot,
                  int dotCount, Picture& picture);

// The same straight from the adapter, decoded afresh for refresh `refresh` (tests, tools).
void scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
             Picture& picture);
Picture scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh);
void scanOutLines(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
                  int firstLine, int lineCount, Picture& picture);

}  // namespace qx2
