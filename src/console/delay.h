// Millisecond pauses from the BIOS tick count and the interval timer's live count.
#pragma once

#include <cstdint>

namespace qx2 {

using TimerValue = std::uint32_t;

TimerValue readTimer();
void delayMs(std::uint16_t milliseconds);

}  // namespace qx2
