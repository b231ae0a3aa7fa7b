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

}  // namespace qx2
