// The interval timer's channel 0 (an 8254), as the BIOS leaves it: its input clock of
// 1.193182 MHz counts the 16-bit counter down from 65535 to 0 and round again, and each pass is
// one tick, the request on IRQ 0 (18.2 a second). The count is a function of time, so the
// timer keeps only what the program's reads leave behind: the latch and which byte comes next.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qx2 {

class IntervalTimer {
  public:
    static constexpr std::uint32_t kInputHz = 1'193'182;
    static constexpr std::uint16_t kChannel0Port = 0x40;
    static constexpr std::uint16_t kControlPort = 0x43;

    // Input clocks from power-on to `t`.
    static std::uint64_t clocksAt(Nanoseconds t);
    // Channel 0's count at `t`.
    static std::uint16_t countAt(Nanoseconds t);
    // Passes of the counter completed by `t`.
    static std::uint64_t ticksAt(Nanoseconds t);
    // The first moment after `t` at which the next tick is complete.
    static Nanoseconds nextTickAt(Nanoseconds t);

    // Port 43h. Channel 0's counter latch holds the count of that moment until both of its
    // bytes have been read; a second latch before then is ignored.
    void writeControl(std::uint8_t value, Nanoseconds now);
    // Port 40h: the latched (or else the running) count, low byte first, then high byte.
    std::uint8_t readCount(Nanoseconds now);
    // True once for the tick or ticks completed since the last call: ticks that pass while one
    // is still unanswered are one request, as on a PC.
    bool tickPassed(Nanoseconds now);
    // Until this moment tickPassed has nothing to tell.
    Nanoseconds nextTickDue() const { return nextTickDue_; }

  private:
    std::uint64_t ticksSeen_ = 0;
    Nanoseconds nextTickDue_ = 0;  // before this, no tick after ticksSeen_ has completed
    std::uint16_t latch_ = 0;
    bool latched_ = false;
    bool highByteNext_ = false;
};

}  // namespace qx2
