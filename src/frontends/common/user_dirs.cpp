/*
 * Finds the program's per-user directories from environment variables, read through a function the
 * caller passes in. Both lookups share one order: the XDG variable, then a fixed place under HOME,
 * else nothing.
 */
#include "frontends/common/user_dirs.h"

#include <cstdlib>

namespace qx2 {
namespace {

// Null, empty and relative values all count as unset, so the caller moves on to its next choice.
std::optional<std::filesystem::path> absolute(const char* value) {
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> userDirectory(const Environment& environment,
                                                   const char* variable,
                                                   const char* underHome) {
    // A base of /a gives /a/qx2; with only HOME=/b, the configuration goes to /b/.config/qx2.
    if (auto base = absolute(environment(variable))) return *base / "qx2";
    if (auto home = absolute(environment("HOME"))) return *home / underHome / "qx2";
    return std::nullopt;
}

}  // namespace

Environment processEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

std::optional<std::filesystem::path> configDirectory(const Environment& environment) {
    return userDirectory(environment, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> stateDirectory(const Environment& environment) {
    return userDirectory(environment, "XDG_STATE_HOME", ".local/state");
}

}  // namespace qx2
