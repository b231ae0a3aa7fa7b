#include "frontends/window/window_loader.h"

#include <dlfcn.h>

#include <filesystem>

#include "frontends/window/video_driver.h"

namespace qx2 {
namespace {

struct LoadResult {
    const WindowModule* module = nullptr;
    std::string problem;
};

LoadResult loadFrom(const std::vector<std::string>& directories) {
    std::string searched;
    for (const std::string& directory : directories) {
        const std::filesystem::path path = std::filesystem::path(directory) / kWindowModuleFile;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            searched += (searched.empty() ? "" : ", ") + directory;
            continue;
        }
        // A library that is missing is told here, and so is a symbol the module needs from
        // qx2 (the module is linked to be bound whole at load). SDL's own libraries are bound
        // as their functions are first called, as in any program, rather than all of their
        // thousands of functions before the window can open. The handle stays open for the rest
        // of the run (SDL does not unload cleanly).
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) return {nullptr, dlerror()};
        const auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(handle, kWindowModuleEntry));
        const WindowModule* module = entry ? entry() : nullptr;
        if (!module || module->interface != kWindowModuleInterface ||
            module->optionsSize != sizeof(HostOptions)) {
            return {nullptr, path.string() + " belongs to another build of qx2"};
        }
        return {module, ""};
    }
    return {nullptr, std::string(kWindowModuleFile) + " is in none of " +
                         (searched.empty() ? "the directories qx2 looks in" : searched)};
}

}  // namespace

bool displayNamed() {
    const DisplayEnvironment environment = displayEnvironment();
    return !environment.requestedDriver.empty() || !driversToTry(environment).empty();
}

const WindowModule* loadWindowModule(const std::vector<std::string>& directories,
                                     std::string& problem) {
    static const LoadResult result = loadFrom(directories);
    problem = result.problem;
    return result.module;
}

}  // namespace qx2
