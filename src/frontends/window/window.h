// The window front end (SDL2): the issue on a desktop.
#pragma once

#include <string>

#include "frontends/common/host_options.h"
#include "frontends/common/icon_image.h"

namespace qx2 {

// Whether a desktop display can be opened (used to pick the default front end). When the
// environment names a display that cannot be used, `problem` says why; else it is empty. A
// display found usable stays open for runWindow, which is what comes next.
bool windowDisplayAvailable(std::string& problem);
// Runs the program in a window with the icon `makeIcon` draws (none when it is null or throws),
// drawn once the window shows its first picture; returns the exit status qx2 should end with.
int runWindow(const HostOptions& options, IconMaker makeIcon);

}  // namespace qx2
