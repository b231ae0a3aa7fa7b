// The program's 16 text colours on the DAC, and the fades between them and black.
#pragma once

#include <cstdint>

namespace qx2 {

extern const std::uint8_t dacIndexTable[16];
extern const std::uint8_t textPalette[48];

void fadeIn(const std::uint8_t* target);
void fadeOut();
void setTextPalette(const std::uint8_t* palette);
void blackOut();

}  // namespace qx2
