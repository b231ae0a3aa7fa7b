/*
 * Puts the host to sleep while a program spins on the retrace bit or the timer count, judging the
 * spin by repeated reads or by latches that follow closely on each other.
 */
#include "platform/spin_pacer.h"

#include <algorithm>

namespace qx2 {

void SpinPacer::statusRead(bool retrace, Nanoseconds nextEdge, Nanoseconds nextEvent) {
    // The 17th unchanged read in a row is the first that may sleep; the count then starts again,
    // whether or not the edge was far enough off.
    if (retrace == lastRetrace_ && ++repeats_ > kStatusRepeats) {
        const Nanoseconds now = clock_.now();
        const Nanoseconds margin = clock_.wakeMargin();
        if (nextEdge > now + 2 * margin) clock_.idleUntil(std::min(nextEdge - margin, nextEvent));
        repeats_ = 0;
    } else if (retrace != lastRetrace_) {
        repeats_ = 0;
    }
    lastRetrace_ = retrace;
}

void SpinPacer::timerLatched() {
    if (clock_.now() - lastLatch_ < kLatchSpin) clock_.idleUntil(clock_.now() + kLatchSleep);
    // Read again after the sleep, so that the time slept does not count towards the gap before the
    // next latch.
    lastLatch_ = clock_.now();
}

}  // namespace qx2
