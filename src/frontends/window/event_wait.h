// Sleeping until the window system has something for us or a time has come. SDL's own wait
// fetches the window system's events two or three times over on each call and waits in whole
// milliseconds; on X11 this waits on the server's connection itself, to the nanosecond, right
// after the caller has fetched what was there.
#pragma once

#include <SDL.h>

#include "platform/clock.h"

namespace qx2 {

class EventWait {
public:
    // Waits on `window`'s display connection from now on, where SDL says what it is (X11);
    // elsewhere SDL's own wait stays in use.
    void attach(SDL_Window* window);
    bool onConnection() const { return connection_ >= 0; }

    // Sleeps up to `timeout`, or until the connection has something to read or a signal comes.
    // Call it only right after SDL_PollEvent said no more events: the events already read from
    // the connection are then all taken. Returns whether it ended early for one of those.
    // Without a connection it returns false at once (SDL_WaitEventTimeout is the caller's).
    bool wait(Nanoseconds timeout);

private:
    int connection_ = -1;
    // Xlib's queue of events it has read but SDL has not taken yet.
    void* display_ = nullptr;
};

}  // namespace qx2
