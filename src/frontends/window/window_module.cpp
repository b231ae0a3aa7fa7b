// The entry point of qx2-window.so. The module's own code is the window front end; what it
// shares with qx2 (the machine, the program, the options) it takes from the qx2 that loads it.
#include "frontends/window/window_module.h"

#include "frontends/window/window.h"

extern "C" __attribute__((visibility("default"))) const qx2::WindowModule* qx2_window_module() {
    static constexpr qx2::WindowModule module{qx2::kWindowModuleInterface, sizeof(qx2::HostOptions),
                                              &qx2::windowDisplayAvailable, &qx2::runWindow};
    return &module;
}
