// The reader's icon: the lantern of the main screen, as a VGA shows it, corrected to
// square pixels, on a transparent square.
#pragma once

#include <cstdint>
#include <vector>

namespace qx2 {

struct IconImage {
    int size = 0;                      // width and height
    std::vector<std::uint8_t> rgba;    // four bytes a pixel, row-major, alpha not premultiplied
};

// The icon `size` pixels square (16 to 512).
IconImage lanternIcon(int size);

}  // namespace qx2
