// The end-to-end walks run the whole program under a host of their own until it ends.
#pragma once

#include "frontends/common/run_program.h"

namespace qx2 {

// Runs the program until it ends, without echoing its screen; returns its exit status, or the
// status the host stopped it with.
inline int runToEnd(Machine& machine, Host& host) {
    try {
        return runProgram(machine, host, {}, /*echoScreen=*/false);
    } catch (const HostStop& stop) {
        return stop.status;
    }
}

}  // namespace qx2
