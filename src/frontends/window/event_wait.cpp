#include "frontends/window/event_wait.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <cerrno>
#include <ctime>

namespace qx2 {

void EventWait::attach(SDL_Window* window) {
    connection_ = -1;
    display_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (!display) return;
    connection_ = ConnectionNumber(display);
    display_ = display;
#else
    (void)window;
#endif
}

bool EventWait::wait(Nanoseconds timeout) {
    if (connection_ < 0) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Events Xlib read along with a reply are no longer on the connection.
    if (QLength(static_cast<Display*>(display_)) > 0) return true;
#endif
    pollfd connection{connection_, POLLIN, 0};
    timespec limit{};
    limit.tv_sec = static_cast<time_t>(timeout / 1'000'000'000u);
    limit.tv_nsec = static_cast<long>(timeout % 1'000'000'000u);
    const int ready = ::ppoll(&connection, 1, &limit, nullptr);
    if (ready >= 0) return ready > 0;
    // A signal (SDL turns SIGINT and SIGTERM into a quit event) ends the wait as input does;
    // a connection that cannot be waited on is left to SDL from now on.
    if (errno != EINTR) connection_ = -1;
    return true;
}

}  // namespace qx2
