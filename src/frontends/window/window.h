// The window front end (SDL2): the issue on a desktop.
#pragma once

#include <string>

#include "frontends/common/host_options.h"

namespace qx2 {

// Whether a desktop display can be opened (used to pick the default front end). When the
// environment names a display that cannot be used, `problem` says why; else it is empty.
bool windowDisplayAvailable(std::string& problem);
// Runs the program in a window; returns the exit status qx2 should end with.
int runWindow(const HostOptions& options);

}  // namespace qx2
