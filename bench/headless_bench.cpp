// Headless throughput: program seconds per wall second, with the menus idle (the marquee
// running on the timer) and with an article being paged through.
#include <benchmark/benchmark.h>

#include <chrono>

#include "frontends/common/run_program.h"
#include "platform/machine.h"

namespace {

// Lets `seconds` of program time pass while the program waits, then leaves with Alt+E.
class IdleHost final : public qx2::Host {
public:
    IdleHost(qx2::Nanoseconds duration, bool pageDown) : duration_(duration), pageDown_(pageDown) {}
    void inputIdle(qx2::Machine& machine, bool quiet) override {
        if (!quiet) return;
        if (start_ == 0) {
            start_ = machine.now();
            if (pageDown_) {
                machine.pressKey(0x1E, 0);  // Alt+A, then Enter: the longest article
                machine.pressKey(0x1C, 0x0D);
                return;
            }
        }
        if (machine.now() - start_ >= duration_) {
            machine.pressKey(0x01, 0x1B);
            machine.pressKey(0x12, 0);
            return;
        }
        if (pageDown_) {
            machine.pressKey(0x51, 0);  // one page a poll
            return;
        }
        machine.idleUntil(machine.now() + 100'000'000);
    }
    void deadlineReached(qx2::Machine&) override {}
    qx2::Nanoseconds programTime(const qx2::Machine& machine) const { return machine.now() - start_; }

private:
    qx2::Nanoseconds duration_;
    bool pageDown_;
    qx2::Nanoseconds start_ = 0;
};

void run(benchmark::State& state, bool pageDown) {
    double programSeconds = 0;
    for (auto _ : state) {
        qx2::HostOptions options;
        auto machine = qx2::makeMachine(options, std::make_unique<qx2::VirtualClock>());
        IdleHost host(60'000'000'000ULL, pageDown);
        qx2::runProgram(*machine, host, {}, /*echoScreen=*/false);
        programSeconds += static_cast<double>(host.programTime(*machine)) / 1e9;
    }
    state.counters["program s/wall s"] =
        benchmark::Counter(programSeconds, benchmark::Counter::kIsRate);
}

void BM_HeadlessMenusIdle(benchmark::State& state) { run(state, false); }
void BM_HeadlessPagingAnArticle(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_HeadlessMenusIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessPagingAnArticle)->Unit(benchmark::kMillisecond);

}  // namespace
