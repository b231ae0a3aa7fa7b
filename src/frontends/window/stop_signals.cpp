#include "frontends/window/stop_signals.h"

#include <signal.h>

#include <csignal>
#include <iterator>

namespace qx2 {
namespace {

constexpr int kNoted[] = {SIGINT, SIGTERM};
// Plain globals: a handler can reach nothing else.
volatile sig_atomic_t gStopSignalCame = 0;
struct sigaction gBefore[std::size(kNoted)];

void watch(int sig);

extern "C" void noteStopSignal(int sig, siginfo_t* info, void* context) {
    gStopSignalCame = 1;
    for (std::size_t i = 0; i < std::size(kNoted); ++i) {
        if (kNoted[i] != sig) continue;
        const struct sigaction& before = gBefore[i];
        if (before.sa_flags & SA_SIGINFO) {
            before.sa_sigaction(sig, info, context);
        } else if (before.sa_handler != SIG_DFL) {
            before.sa_handler(sig);
        } else {
            // Nobody took it over: it ends the program as it would have, once this returns.
            signal(sig, SIG_DFL);
            raise(sig);
            return;
        }
        // SDL's handler sets itself up again with signal(), in place of this one.
        watch(sig);
    }
}

void watch(int sig) {
    struct sigaction action {};
    action.sa_sigaction = noteStopSignal;
    // Calls under way go on, as under SDL's handler (set with signal()); a wait (ppoll) still
    // ends, as it does whatever the flags.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

}  // namespace

StopSignalNote::StopSignalNote() {
    gStopSignalCame = 0;
    for (std::size_t i = 0; i < std::size(kNoted); ++i) {
        sigaction(kNoted[i], nullptr, &gBefore[i]);
        // A signal the program was started to ignore stays ignored.
        if (!(gBefore[i].sa_flags & SA_SIGINFO) && gBefore[i].sa_handler == SIG_IGN) continue;
        watch(kNoted[i]);
    }
}

StopSignalNote::~StopSignalNote() {
    for (std::size_t i = 0; i < std::size(kNoted); ++i) sigaction(kNoted[i], &gBefore[i], nullptr);
}

bool StopSignalNote::take() {
    const bool came = gStopSignalCame != 0;
    gStopSignalCame = 0;
    return came;
}

}  // namespace qx2
