// The adapter's character generator ROM fonts, CP437 order, one byte a scan line (most
// significant bit leftmost). Generated at build time from the system's console fonts.
#pragma once

#include <cstdint>

namespace qx2 {

extern const std::uint8_t kRomFont8x8[256 * 8];
extern const std::uint8_t kRomFont8x14[256 * 14];
extern const std::uint8_t kRomFont8x16[256 * 16];

}  // namespace qx2
