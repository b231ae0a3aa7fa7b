// The headless front end run as `qx2 --script=...` runs it, from a directory of the test's own:
// the files the script writes land there, and the test's working directory is given back after.
#pragma once

#include <filesystem>

#include "frontends/headless/headless.h"

namespace qx2::testing {

// Runs with `options` (its front end set to headless) in `dir`; gives the program's exit status.
inline int runHeadlessIn(const std::filesystem::path& dir, HostOptions options) {
    options.frontEnd = FrontEnd::headless;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const int status = runHeadless(options);
    std::filesystem::current_path(previous);
    return status;
}

}  // namespace qx2::testing
