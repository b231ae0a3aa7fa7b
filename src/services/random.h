// The program's pseudo-random sequence: the C library's linear congruential generator, never
// seeded, so every run draws the same values in the same order.
#pragma once

#include <cstdint>

namespace qx2 {

// Next value, 0 to 32767.
int nextRandom();
// Back to the state at program start (for a new run in the same process).
void resetRandom();

}  // namespace qx2
