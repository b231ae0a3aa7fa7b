#include "platform/interval_timer.h"

#include "platform/types.h"

namespace qx2 {
namespace {
__extension__ using Wide = unsigned __int128;
}  // namespace

std::uint64_t IntervalTimer::clocksAt(Nanoseconds t) {
    return static_cast<std::uint64_t>(static_cast<Wide>(t) * kInputHz / 1'000'000'000u);
}

std::uint16_t IntervalTimer::countAt(Nanoseconds t) {
    return static_cast<std::uint16_t>(65535 - (clocksAt(t) & 0xFFFF));
}

std::uint64_t IntervalTimer::ticksAt(Nanoseconds t) {
    return clocksAt(t) >> 16;
}

Nanoseconds IntervalTimer::nextTickAt(Nanoseconds t) {
    // The first nanosecond at which clocksAt reaches the next multiple of 65536.
    const Wide clocks = static_cast<Wide>(ticksAt(t) + 1) << 16;
    return static_cast<Nanoseconds>((clocks * 1'000'000'000u + kInputHz - 1) / kInputHz);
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
    const std::uint64_t ticks = ticksAt(now);
    if (ticks <= ticksSeen_) return false;
    ticksSeen_ = ticks;
    return true;
}

}  // namespace qx2
