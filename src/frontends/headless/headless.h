// The headless front end: runs the program on the virtual clock from a script of inputs, and
// writes screen dumps, PNG shots and films of what the monitor shows.
#pragma once

#include "frontends/common/host_options.h"

namespace qx2 {

// Runs the program as `options` say; returns the exit status qx2 should end with.
int runHeadless(const HostOptions& options);

}  // namespace qx2
