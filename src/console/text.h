// Text-mode drawing primitives on page 0. None of them knows about the mouse pointer: callers
// that draw where it may be hide it first.
#pragma once

#include <cstdint>

namespace qx2 {

void setCursor(int row, int column);
void teletypeString(const char* text);
void flushKeyboard();
void fillAttribute(std::uint8_t attribute, int top, int left, int bottom, int right);
void writeString(const char* text, std::uint8_t attribute);
void setCursorShape(std::uint16_t shape);
void clearWindow(std::uint8_t attribute, int top, int left, int bottom, int right);
void drawFrame(int top, int left, int bottom, int right, std::uint8_t attribute);
void writeCells(std::uint8_t character, std::uint8_t attribute, int count);
std::uint8_t foldLetter(std::uint8_t character);
void fillScreen(std::uint16_t cell);
void copyScreen(const std::uint8_t* image);
// Text mode 3 through the BIOS (which also clears the screen).
void setTextMode3();
// Loads the adapter's ROM font into block 0 (8x14 on an EGA, 8x16 otherwise), which also
// brings a 43- or 50-line screen back to 25 rows.
void loadRomFontForAdapter();

}  // namespace qx2
