// Which of SDL's video drivers put a window where someone can see it. Without a display server
// SDL would fall back to its offscreen driver and run with nothing on the screen.
#pragma once

#include <string>
#include <string_view>

namespace qx2 {

// The environment's word on displays: DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER (empty
// when unset).
struct DisplayEnvironment {
    std::string display;
    std::string waylandDisplay;
    std::string requestedDriver;
};
DisplayEnvironment displayEnvironment();

// The drivers SDL is to try, in its own order of preference: those whose display the
// environment names. Empty when it names none (and when SDL_VIDEODRIVER chooses for itself).
std::string driversToTry(const DisplayEnvironment& environment);

// Whether `driver`, the one SDL started, shows a window: a display server's (x11, wayland), or
// the kernel's mode setting (kmsdrm) when SDL_VIDEODRIVER asks for it by name.
bool showsAWindow(std::string_view driver, const DisplayEnvironment& environment);

// The displays the environment names, for messages: "DISPLAY=:10", "WAYLAND_DISPLAY=wayland-0".
std::string namedDisplays(const DisplayEnvironment& environment);

}  // namespace qx2
