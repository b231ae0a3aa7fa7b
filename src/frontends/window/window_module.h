// The window front end is built as a module of its own (qx2-window.so) that qx2 loads only when
// it opens a window, so that SDL and what SDL brings (display, sound and input libraries) stay
// out of headless, terminal and --help runs. This is what the module hands qx2.
#pragma once

#include <cstddef>
#include <string>

#include "frontends/common/host_options.h"
#include "frontends/common/icon_image.h"

namespace qx2 {

// Raised whenever what crosses between qx2 and the module changes.
inline constexpr int kWindowModuleInterface = 2;
inline constexpr char kWindowModuleFile[] = "qx2-window.so";
inline constexpr char kWindowModuleEntry[] = "qx2_window_module";

struct WindowModule {
    int interface;
    // The size of the options as the module was built: a module left from an older build of
    // qx2 would read them wrongly.
    std::size_t optionsSize;
    bool (*displayAvailable)(std::string& problem);
    int (*run)(const HostOptions& options, IconMaker makeIcon);
};

// The module's one entry point, looked up by kWindowModuleEntry.
using WindowModuleEntry = const WindowModule* (*)();

}  // namespace qx2
