#include "platform/clock.h"

#include <time.h>

namespace qx2 {
namespace {

std::uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleepUntilMonotonic(std::uint64_t target) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(target / 1'000'000'000ULL);
    ts.tv_nsec = static_cast<long>(target % 1'000'000'000ULL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

}  // namespace

HostClock::HostClock() : origin_(monotonicNs()) {}

Nanoseconds HostClock::now() const { return monotonicNs() - origin_; }

void HostClock::spend(Nanoseconds duration) {
    // Short costs are the host's own speed; long ones (busy loops) are real waits.
    if (duration >= 20'000) idleUntil(now() + duration);
}

void HostClock::idleUntil(Nanoseconds deadline) {
    if (deadline > now()) sleepUntilMonotonic(origin_ + deadline);
}

}  // namespace qx2
