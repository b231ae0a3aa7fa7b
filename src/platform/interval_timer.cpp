#include "platform/interval_timer.h"

#include "platform/types.h"

namespace qx2 {
namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000u;

// The first nanosecond by which `clocks` input clocks have passed. Whole seconds and the rest
// are taken apart so that every product fits in 64 bits and the result is exact.
Nanoseconds timeOfClocks(std::uint64_t clocks) {
    const std::uint64_t seconds = clocks / IntervalTimer::kInputHz;
    const std::uint64_t rest = clocks % IntervalTimer::kInputHz;
    return seconds * kNsPerSecond +
           (rest * kNsPerSecond + IntervalTimer::kInputHz - 1) / IntervalTimer::kInputHz;
}

}  // namespace

std::uint64_t IntervalTimer::clocksAt(Nanoseconds t) {
    // floor(t * kInputHz / 1e9), split at whole seconds (see timeOfClocks).
    return t / kNsPerSecond * kInputHz + t % kNsPerSecond * kInputHz / kNsPerSecond;
}

std::uint16_t IntervalTimer::countAt(Nanoseconds t) {
    return static_cast<std::uint16_t>(65535 - (clocksAt(t) & 0xFFFF));
}

std::uint64_t IntervalTimer::ticksAt(Nanoseconds t) {
    return clocksAt(t) >> 16;
}

Nanoseconds IntervalTimer::nextTickAt(Nanoseconds t) {
    // The first nanosecond at which clocksAt reaches the next multiple of 65536.
    return timeOfClocks((ticksAt(t) + 1) << 16);
}

void IntervalTimer::writeControl(std::uint8_t value, Nanoseconds now) {
    if ((value & 0xF0) != 0x00) return;  // only channel 0's counter latch is used
    if (!latched_) latch_ = countAt(now);
    latched_ = true;
    highByteNext_ = false;
}

std::uint8_t IntervalTimer::readCount(Nanoseconds now) {
    const std::uint16_t value = latched_ ? latch_ : countAt(now);
    const bool high = highByteNext_;
    highByteNext_ = !highByteNext_;
    if (high) latched_ = false;
    return high ? highByte(value) : lowByte(value);
}

bool IntervalTimer::tickPassed(Nanoseconds now) {
    // Asked at every entry point: most of the time the next tick is still to come.
    if (now < nextTickDue_) return false;
    const std::uint64_t ticks = ticksAt(now);
    nextTickDue_ = timeOfClocks((ticks + 1) << 16);
    if (ticks <= ticksSeen_) return false;
    ticksSeen_ = ticks;
    return true;
}

}  // namespace qx2
