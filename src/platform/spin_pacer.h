// On the host's clock, a program spinning on a port is waiting for a moment to pass: for the
// vertical retrace bit to change, or for the interval timer to count on. Rather than spin with
// it, the machine sleeps until shortly before that moment. (On the virtual clock the spinning
// itself moves time on, and nothing is paced.)
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace qx2 {

class SpinPacer {
  public:
    // Reads of the retrace bit that see it unchanged before the pacer sleeps.
    static constexpr int kStatusRepeats = 16;
    // Timer latches closer together than this are a spin on the count, and each such latch
    // lets this much time go by.
    static constexpr Nanoseconds kLatchSpin = 50'000;
    static constexpr Nanoseconds kLatchSleep = 100'000;

    explicit SpinPacer(Clock& clock) : clock_(clock) {}

    // The program read the input status and saw `retrace`; the bit changes next at `nextEdge`,
    // and the machine has something to do at `nextEvent`. The sleep ends the clock's wake margin
    // before the edge (the sync pulse is only 64 us long, so the last stretch is still polled:
    // as long as the host has lately been late in waking, and more).
    void statusRead(bool retrace, Nanoseconds nextEdge, Nanoseconds nextEvent);
    // The program latched the interval timer's count.
    void timerLatched();

  private:
    Clock& clock_;
    bool lastRetrace_ = false;  // the retrace bit last read, and how often it came again
    int repeats_ = 0;
    Nanoseconds lastLatch_ = 0;
};

}  // namespace qx2
