// The machine's sense of time. Headless runs use a virtual clock that every operation advances
// by a fixed cost; interactive runs follow the host's monotonic clock.
#pragma once

#include <cstdint>
#include <memory>

namespace qx2 {

using Nanoseconds = std::uint64_t;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanoseconds now() const = 0;
    // An operation that takes `duration` of processor time.
    virtual void spend(Nanoseconds duration) = 0;
    // Nothing to do until `deadline` (or until the host has input): jump or sleep there.
    virtual void idleUntil(Nanoseconds deadline) = 0;
    virtual bool isVirtual() const = 0;
    // How much earlier than a moment a sleep must end to wake in time for it: how late the
    // host has been waking lately. Zero on the virtual clock.
    virtual Nanoseconds wakeMargin() const { return 0; }
};

class VirtualClock final : public Clock {
  public:
    Nanoseconds now() const override { return now_; }
    void spend(Nanoseconds duration) override { now_ += duration; }
    void idleUntil(Nanoseconds deadline) override {
        if (deadline > now_) now_ = deadline;
    }
    bool isVirtual() const override { return true; }

  private:
    Nanoseconds now_ = 0;
};

// The host's own time: a monotonic reading and a sleep on it. Tests put in one they step.
class HostTime {
  public:
    virtual ~HostTime() = default;
    virtual Nanoseconds now() const = 0;
    virtual void sleepUntil(Nanoseconds deadline) = 0;
};

// Follows the host's monotonic clock; spending time is real time passing, busy loops sleep.
class HostClock final : public Clock {
  public:
    HostClock();  // on the host's monotonic clock
    explicit HostClock(std::unique_ptr<HostTime> time);
    Nanoseconds now() const override;
    void spend(Nanoseconds duration) override;
    void idleUntil(Nanoseconds deadline) override;
    bool isVirtual() const override { return false; }
    Nanoseconds wakeMargin() const override;
    // The host was stopped for `duration` (suspended by the user): the machine does not see
    // that time pass.
    void leaveOut(Nanoseconds duration) { origin_ += duration; }

  private:
    std::unique_ptr<HostTime> time_;
    Nanoseconds origin_;
    // How late sleeps have ended: the latest lateness, fading by an eighth with each sleep.
    // It starts high, so that the first sleeps keep a wide margin until the host is known.
    Nanoseconds lateness_ = 1'000'000;
    // The end of the costs spent but not yet slept through.
    Nanoseconds owedUntil_ = 0;
};

}  // namespace qx2
