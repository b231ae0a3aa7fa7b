// Where a user's settings and remembered state live, as the XDG base directory rules say.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace qx2 {

// Looks up an environment variable; nullptr when it is not set. Tests hand in their own.
using Environment = std::function<const char*(const char* name)>;
Environment processEnvironment();

// $XDG_CONFIG_HOME/qx2 (else $HOME/.config/qx2) and $XDG_STATE_HOME/qx2 (else
// $HOME/.local/state/qx2). A relative XDG_* value is ignored, as the rules ask. Nothing when
// neither the variable nor HOME gives an absolute path.
std::optional<std::filesystem::path> configDirectory(const Environment& environment);
std::optional<std::filesystem::path> stateDirectory(const Environment& environment);

}  // namespace qx2
