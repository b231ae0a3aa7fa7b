// The configuration file: defaults for the host options, one "option = value" a line, with the
// options' own names without their dashes ("adapter = ega", "fullscreen = yes"). Lines that
// start with # are comments. The command line is applied after it and wins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/host_options.h"

namespace qx2 {

struct ConfigError {
    int line;
    std::string message;
};

// Applies every setting of `text` to `options`; returns what is wrong with the other lines.
std::vector<ConfigError> applyConfig(std::string_view text, HostOptions& options);

// Reads the file at `path` and applies it. A file that does not exist is no error. Returns the
// errors as "PATH:LINE: what is wrong" (or "PATH: cannot read it: why").
std::vector<std::string> applyConfigFile(const std::filesystem::path& path, HostOptions& options);

}  // namespace qx2
