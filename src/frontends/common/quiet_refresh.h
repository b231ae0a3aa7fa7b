// While the program only waits for input, the display changes only through the program (at its
// next tick or input) or by blinking, so the coming refresh is known before it comes.
#pragma once

#include "platform/clock.h"

namespace qx2 {

// Whether the coming refresh, latched at `refreshAt`, is the next thing to happen: no tick at
// or before it (a tick at its very moment runs first) and no other event before it
// (`nextEventAt`, the machine's next event of any kind, the refresh included). Then what it
// will show can be drawn at once, in the wake that brought the change.
bool refreshComesFirst(Nanoseconds refreshAt, Nanoseconds nextTickAt, Nanoseconds nextEventAt);

}  // namespace qx2
