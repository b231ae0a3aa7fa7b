// The spin pacer alone, over a clock that records its sleeps: a program that keeps reading the
// same retrace bit sleeps until shortly before it changes, and one that keeps latching the timer
// lets a little time go by between latches.
#include "platform/spin_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx2 {
namespace {

class RecordingClock final : public Clock {
  public:
    Nanoseconds now() const override { return now_; }
    void spend(Nanoseconds duration) override { now_ += duration; }
    void idleUntil(Nanoseconds deadline) override {
        sleeps.push_back(deadline);
        if (deadline > now_) now_ = deadline;
    }
    bool isVirtual() const override { return false; }
    // A host whose sleeps have lately needed to end 2 ms early to wake in time.
    Nanoseconds wakeMargin() const override { return 2'000'000; }

    std::vector<Nanoseconds> sleeps;

  private:
    Nanoseconds now_ = 0;
};

constexpr Nanoseconds kMs = 1'000'000;
constexpr Nanoseconds kNever = ~Nanoseconds{0};

TEST(SpinPacer, ReadsOfAnUnchangedRetraceBitSleepUntilShortlyBeforeItChanges) {
    struct Case {
        const char* name;
        Nanoseconds edge;       // when the bit changes next
        Nanoseconds nextEvent;  // when the machine has something else to do
        std::vector<Nanoseconds> sleeps;
    };
    const Case cases[] = {
        {"a far edge: until the margin before it", 10 * kMs, kNever, {8 * kMs}},
        {"an event first: until the event", 10 * kMs, 5 * kMs, {5 * kMs}},
        {"an edge closer than two margins: polled to the end", 4 * kMs, kNever, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingClock clock;
        SpinPacer pacer(clock);
        for (int read = 0; read < SpinPacer::kStatusRepeats; ++read) {
            pacer.statusRead(false, c.edge, c.nextEvent);
            EXPECT_TRUE(clock.sleeps.empty()) << "after read " << read + 1;
        }
        pacer.statusRead(false, c.edge, c.nextEvent);
        EXPECT_EQ(clock.sleeps, c.sleeps);
    }
}

TEST(SpinPacer, ABitThatChangesStartsTheCountAgain) {
    RecordingClock clock;
    SpinPacer pacer(clock);
    const auto read = [&](bool retrace, int times) {
        for (int i = 0; i < times; ++i) pacer.statusRead(retrace, 10 * kMs, kNever);
    };
    read(false, SpinPacer::kStatusRepeats);
    read(true, 1 + SpinPacer::kStatusRepeats);
    EXPECT_TRUE(clock.sleeps.empty());
    read(true, 1);
    EXPECT_EQ(clock.sleeps, std::vector<Nanoseconds>{8 * kMs});
}

TEST(SpinPacer, TimerLatchesCloseTogetherLetTimePass) {
    RecordingClock clock;
    SpinPacer pacer(clock);
    clock.spend(SpinPacer::kLatchSpin);
    pacer.timerLatched();  // the first, long after the start: no spin yet
    EXPECT_TRUE(clock.sleeps.empty());
    clock.spend(SpinPacer::kLatchSpin - 1);
    pacer.timerLatched();
    const Nanoseconds spinning = 2 * SpinPacer::kLatchSpin - 1;
    EXPECT_EQ(clock.sleeps, std::vector<Nanoseconds>{spinning + SpinPacer::kLatchSleep});
    // A latch counts from the end of its sleep: one right after it sleeps again.
    pacer.timerLatched();
    EXPECT_EQ(clock.sleeps.size(), 2u);
    clock.spend(SpinPacer::kLatchSpin);
    pacer.timerLatched();
    EXPECT_EQ(clock.sleeps.size(), 2u);
}

}  // namespace
}  // namespace qx2
