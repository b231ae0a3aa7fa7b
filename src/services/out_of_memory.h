// The way out when a memory request fails, for every screen that asks DOS for a buffer.
#pragma once

namespace qx2 {

// Ends the program: the timer hook removed, the mouse reset, text mode 3, "Out of Memory!",
// status 0.
[[noreturn]] void outOfMemory();

}  // namespace qx2
