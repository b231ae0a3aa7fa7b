// A text-mode screen image shown as the program shows it on a VGA: text mode 3 with the ROM
// font, bright backgrounds instead of blinking, the program's 16 text colours, no cursor, made
// by the one scan-out every front end uses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scanout.h"

namespace qx2 {

// `image`: 4000 bytes, 25 rows of 80 cells (character, attribute). The picture is 720x400.
Picture renderScreenImage(const std::vector<std::uint8_t>& image);

}  // namespace qx2
