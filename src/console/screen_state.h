// The one record describing the display, and how it is found out.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qx2 {

enum AdapterClass : std::uint8_t { MDA = 0, CGA = 1, EGA = 2, VGA = 3, MCGA = 4 };

struct ScreenState {
    FarPtr screen;                // first cell of text memory; offset always 0
    std::uint16_t videoSegment;   // B000h monochrome, B800h colour (same storage as screen.segment)
    std::uint8_t adapter;         // AdapterClass
    std::uint8_t lastRow;         // rows - 1
    std::uint8_t columns;         // characters per row
    std::uint8_t mode;            // BIOS video mode at detection
    std::uint16_t cursorShape;    // start line high byte, end line low byte
    std::uint8_t colour;          // 1 colour text mode, 0 monochrome
};

extern ScreenState screenState;

void detectDisplay();
void disableBlink();
// Forgets what was detected, as at program start.
void resetScreenState();

}  // namespace qx2
