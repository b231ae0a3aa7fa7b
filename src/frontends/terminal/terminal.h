// The terminal front end: the issue in a text terminal, for SSH and consoles.
#pragma once

#include "frontends/common/host_options.h"

namespace qx2 {

// Runs the program in the terminal on standard input/output; returns the exit status.
int runTerminal(const HostOptions& options);

}  // namespace qx2
