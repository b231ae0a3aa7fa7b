// The greeting that the timer interrupt scrolls through the title row.
#pragma once

#include <cstdint>

namespace qx2 {

extern volatile std::uint8_t marqueeEnabled;
extern std::uint16_t marqueeStep;

void installTimerHook();
void removeTimerHook();
void resetMarqueeState();

}  // namespace qx2
