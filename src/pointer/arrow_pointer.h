// The arrow pointer drawn inside text mode through nine reserved glyphs of the font.
#pragma once

#include <cstdint>

namespace qx2 {

enum : std::uint16_t { CELLS_RESTORE = 0, CELLS_PLACE = 1, CELLS_SAVE = 2 };

// The characters whose glyphs the pointer redefines: a screen or text that shows one of them
// shows a piece of the arrow instead.
inline constexpr std::uint8_t kFirstPointerCode = 208;
inline constexpr std::uint8_t kPointerCodeCount = 9;

std::uint16_t graphicalPointerAvailable();
void pointerCells(std::uint16_t mode);
void drawPointer();
// Forgets the saved block (codes and position) and the work rows, as at program start.
void resetArrowPointer();

}  // namespace qx2
