// Flags and shared values that the program sets at start-up and the screens read.
#pragma once

#include <cstdint>

namespace qx2 {

extern std::uint16_t noVga;       // "/novga" was given: no fades, no custom palette
extern std::uint16_t fadeInDone;  // no fade-in of the text palette is pending
extern std::uint16_t savedPointerX;  // pointer cell carried between menus and reader
extern std::uint16_t savedPointerY;

// All four back to zero, as at program start.
void resetStartupFlags();

}  // namespace qx2
