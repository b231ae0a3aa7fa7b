// Runs the program on a machine for a front end, and hands back its exit status.
#pragma once

#include <string>
#include <vector>

#include "frontends/common/host_options.h"
#include "platform/machine.h"

namespace qx2 {

// Builds the machine the options describe (clock chosen by the caller).
std::unique_ptr<Machine> makeMachine(const HostOptions& options, std::unique_ptr<Clock> clock);

// Runs the program until it ends; returns its exit status. What it left on the text screen is
// written to standard output afterwards when `echoScreen` is set.
int runProgram(Machine& machine, Host& host, const std::vector<std::string>& programArgs,
               bool echoScreen = true);

// Thrown by a host to stop the run early (the script ran out, the window was closed hard).
struct HostStop {
    int status;
};

}  // namespace qx2
