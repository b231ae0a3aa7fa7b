// Which PC the virtual machine pretends to be.
#pragma once

#include <cstdint>

#include "platform/adapter.h"

namespace qx2 {

struct Personality {
    Adapter adapter = Adapter::vga;
    bool mouseDriver = true;
    bool desqview = false;
    // Length of one pass of a counted empty loop, in nanoseconds (a 33 MHz 386 by default).
    std::uint32_t busyIterationNs = 500;
    // Largest amount of heap the program may hold at once, in bytes.
    std::uint32_t heapLimit = 0x60000;
    // Seconds since midnight shown by the BIOS clock at power-on.
    std::uint32_t startSecondsOfDay = 9 * 3600;
};

}  // namespace qx2
