// The BIOS's side of the timer interrupt (int 08h): the count of ticks since midnight in the
// data area, about 18.2 a second, and the flag that says midnight has passed since the time of
// day was last asked for.
#pragma once

#include <cstdint>

#include "platform/bios_data.h"

namespace qx2 {

class TimerBios {
  public:
    explicit TimerBios(BiosDataArea& data) : data_(data) {}

    // The count for `secondsOfDay` after midnight, as the real-time clock gives it at boot.
    void powerOn(std::uint32_t secondsOfDay);
    // One tick of IRQ 0: the count goes on, and at midnight starts again from zero.
    void tick();
    std::uint32_t ticks() const { return data_.dword(bda::kTickCount); }

  private:
    BiosDataArea& data_;
};

}  // namespace qx2
