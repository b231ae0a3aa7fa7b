// Waiting on the vertical retrace bit (bit 3) of input status register 1.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qx2 {

inline constexpr std::uint16_t kColourStatusPort = 0x3DA;
inline constexpr std::uint8_t kRetraceBit = 0x08;

// Until a retrace is in progress (at once if one already is).
inline void waitUntilRetrace(std::uint16_t statusPort = kColourStatusPort) {
    platform::pollRetrace(statusPort, true);
}

// Until no retrace is in progress.
inline void waitWhileRetrace(std::uint16_t statusPort = kColourStatusPort) {
    platform::pollRetrace(statusPort, false);
}

// One whole vertical retrace: its start, then its end.
inline void waitForRetrace(std::uint16_t statusPort) {
    waitUntilRetrace(statusPort);
    waitWhileRetrace(statusPort);
}

}  // namespace qx2
