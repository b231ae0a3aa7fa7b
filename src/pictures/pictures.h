// The full-screen picture viewer.
#pragma once

#include <cstdint>

namespace qx2 {

void showPicture(std::uint8_t item);

}  // namespace qx2
