/*
 * Holds four shared words, zero at start, and the call that zeroes them again.
 */
#include "services/startup_flags.h"

namespace qx2 {

std::uint16_t noVga = 0;
std::uint16_t fadeInDone = 0;
std::uint16_t savedPointerX = 0;
std::uint16_t savedPointerY = 0;

void resetStartupFlags() {
    noVga = 0;
    fadeInDone = 0;
    savedPointerX = 0;
    savedPointerY = 0;
}

}  // namespace qx2
