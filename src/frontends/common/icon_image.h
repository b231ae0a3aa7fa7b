// A picture for a window's icon: square, with transparency.
#pragma once

#include <cstdint>
#include <vector>

namespace qx2 {

struct IconImage {
    int size = 0;                    // width and height
    std::vector<std::uint8_t> rgba;  // four bytes a pixel, row-major, alpha not premultiplied
};

// Draws the icon `size` pixels square.
using IconMaker = IconImage (*)(int size);

}  // namespace qx2
