#include "platform/clock.h"

#include <time.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/prctl.h>
#endif

#include <algorithm>

namespace qx2 {
namespace {

class MonotonicTime final : public HostTime {
  public:
    MonotonicTime() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        // Linux lets a sleep end up to 50 us late by default, to wake several sleepers at
        // once; this thread wants its moments, and the less late it wakes, the shorter the
        // stretch it has to poll before each.
        constexpr unsigned long kTimerSlackNs = 1'000;
        prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
#endif
    }
    Nanoseconds now() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<Nanoseconds>(ts.tv_sec) * 1'000'000'000ULL +
               static_cast<Nanoseconds>(ts.tv_nsec);
    }
    void sleepUntil(Nanoseconds deadline) override {
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000ULL);
        ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000ULL);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
    }
};

}  // namespace

HostClock::HostClock() : HostClock(std::make_unique<MonotonicTime>()) {}

HostClock::HostClock(std::unique_ptr<HostTime> time)
    : time_(std::move(time)), origin_(time_->now()) {}

Nanoseconds HostClock::now() const {
    return time_->now() - origin_;
}

void HostClock::spend(Nanoseconds duration) {
    // Short costs are the host's own speed; long ones (busy loops, service calls) are real
    // waits. They add up and are slept once they outlast how late a sleep ends anyway, so that
    // a program calling a service over and over does not wake the host for each call, and
    // time the host spent otherwise (waiting for input, drawing) pays for them too.
    if (duration < 20'000) return;
    const Nanoseconds at = now();
    owedUntil_ = std::max(owedUntil_, at) + duration;
    if (owedUntil_ - at >= wakeMargin()) idleUntil(owedUntil_);
}

void HostClock::idleUntil(Nanoseconds deadline) {
    if (deadline <= now()) return;
    time_->sleepUntil(origin_ + deadline);
    const Nanoseconds woke = now();
    const Nanoseconds late = woke > deadline ? woke - deadline : 0;
    lateness_ = std::max(late, lateness_ - lateness_ / 8);
}

Nanoseconds HostClock::wakeMargin() const {
    constexpr Nanoseconds kLeast = 100'000, kMost = 2'000'000;
    return std::clamp(2 * lateness_ + 50'000, kLeast, kMost);
}

}  // namespace qx2
