// The full-screen picture viewer: the pictures of "vga.dat" in 320x200 with 256 colours.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qx2 {

// One PictureRecord of the picture file: the palette, then the pixels.
inline constexpr std::uint16_t kPicturePaletteSize = 768;     // 256 x (red, green, blue), 0-63
inline constexpr std::uint16_t kPicturePixelCount = 64'000;   // 200 rows of 320, top row first
inline constexpr long kPictureRecordSize = kPicturePaletteSize + kPicturePixelCount;

// Reads picture `item` of the picture file and shows it; puts the text display back afterwards.
// Fails silently when the file is missing or too short; a failed buffer request ends the
// program with "Out of Memory!".
void showPicture(std::uint8_t item);
// Shows the pixels with the palette (both in the PictureRecord layout) on a VGA colour display
// until a key or the left or right button is pressed, wipes them and returns in text mode 3.
// Does nothing on other displays.
void viewPicture(FarPtr pixels, FarPtr palette);
// Clears the 320x200 screen of mode 13h: left halves from the bottom row up, right halves from
// the top row down.
void wipePicture();
// No picture buffers held.
void resetPictureState();

}  // namespace qx2
