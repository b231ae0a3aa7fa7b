// SDL turns SIGINT and SIGTERM into a quit event, but only when its events are fetched. The
// window fetches them only when the display's connection has something, so it notes the
// signals itself on their way to SDL's handler, and fetches when one came.
#pragma once

namespace qx2 {

class StopSignalNote {
  public:
    // Notes SIGINT and SIGTERM from now on, each then handled as before (by SDL's handler).
    StopSignalNote();
    // Puts the handlers back as they were.
    ~StopSignalNote();
    StopSignalNote(const StopSignalNote&) = delete;
    StopSignalNote& operator=(const StopSignalNote&) = delete;

    // Whether one came since the last call.
    bool take();
};

}  // namespace qx2
