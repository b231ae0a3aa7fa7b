/*
 * Keeps the tick count and the midnight flag in the BIOS data area, where TimerBios holds no copy
 * of its own.
 */
#include "platform/timer_bios.h"

namespace qx2 {

void TimerBios::powerOn(std::uint32_t secondsOfDay) {
    // Multiplied in 64 bits, since seconds times ticks a day overflows 32; 43200 seconds gives
    // half a day's ticks.
    const auto ticks = static_cast<std::uint32_t>(static_cast<std::uint64_t>(secondsOfDay) *
                                                  bda::kTicksPerDay / 86400);
    data_.setDword(bda::kTickCount, ticks);
}

void TimerBios::tick() {
    std::uint32_t next = ticks() + 1;
    if (next >= bda::kTicksPerDay) {
        next = 0;
        data_.setByte(bda::kMidnight, 1);
    }
    data_.setDword(bda::kTickCount, next);
}

}  // namespace qx2
