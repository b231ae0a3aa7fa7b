// Which PC the virtual machine pretends to be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx2 {

enum class Adapter { vga, vgaMono, ega, mcga, cga, mda };

std::optional<Adapter> adapterFromName(std::string_view name);
std::string_view adapterName(Adapter adapter);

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

    bool egaClass() const { return adapter != Adapter::cga && adapter != Adapter::mda; }
    bool monochrome() const { return adapter == Adapter::vgaMono || adapter == Adapter::mda; }
    bool hasDac() const { return adapter == Adapter::vga || adapter == Adapter::vgaMono ||
                                 adapter == Adapter::mcga; }
};

}  // namespace qx2
