/*
 * Steps a 32-bit state, wrapping on overflow, and returns bits 16 to 30.
 */
#include "services/random.h"

namespace qx2 {
namespace {
std::uint32_t state = 1;
}  // namespace

int nextRandom() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void resetRandom() { state = 1; }

}  // namespace qx2
