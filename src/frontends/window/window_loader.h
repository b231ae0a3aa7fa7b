// Loads the window front end's module (window_module.h) the first time a window is wanted.
#pragma once

#include <string>
#include <vector>

#include "frontends/window/window_module.h"

namespace qx2 {

// Whether the environment names a display, or SDL_VIDEODRIVER a driver: without either there is
// no window to open and the module is not worth loading.
bool displayNamed();

// The window module from the first of `directories` that holds kWindowModuleFile, loaded once
// for the whole run; null when it cannot be loaded, and `problem` says why (no such file, SDL
// missing, a module from another build).
const WindowModule* loadWindowModule(const std::vector<std::string>& directories,
                                     std::string& problem);

}  // namespace qx2
