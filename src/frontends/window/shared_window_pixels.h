// The window's pixels in memory shared with a local X server (MIT-SHM), put up through an XCB
// connection of our own. SDL's own window surface waits for the server's answer to an XSync
// on every update, and Xlib reads its connection on every flush: on an idle window that is a
// second wake and several system calls a tick. Here a put is one write, and nothing is read.
// No completion is waited for either: pixels are only ever written in the rows about to be put
// up again, so a server that is still reading them when they change shows, at worst, part of
// the next picture a moment early, and the put that follows completes it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>

namespace qx2 {

class SharedWindowPixels {
  public:
    // Pixels for `window` where it is on a local X server with MIT-SHM, in a visual whose
    // pixels are 32-bit 0x00RRGGBB; nothing otherwise (and SDL's surface does the drawing).
    // QX2_WINDOW_SHARED_PIXELS=0 keeps SDL's surface in use.
    static std::unique_ptr<SharedWindowPixels> open(SDL_Window* window);

    ~SharedWindowPixels();
    SharedWindowPixels(const SharedWindowPixels&) = delete;
    SharedWindowPixels& operator=(const SharedWindowPixels&) = delete;

    // Makes the pixels `width` by `height`, keeping them when they are that already. Returns
    // whether they are new (their content is then undefined); `ok` says whether there are any.
    bool prepare(int width, int height, bool& ok);

    std::uint32_t* pixels() const { return pixels_; }
    // Pixels from one row to the next.
    int pitch() const { return width_; }

    // Puts `rects` of the pixels up in the window. Returns false once the connection is lost.
    bool show(std::span<const SDL_Rect> rects);

  private:
    struct State;
    explicit SharedWindowPixels(std::unique_ptr<State> state);
    void release();

    std::unique_ptr<State> state_;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace qx2
