// The display adapters the virtual PC can have, and what each of them has.
#pragma once

#include <optional>
#include <string_view>

namespace qx2 {

enum class Adapter { vga, vgaMono, ega, mcga, cga, mda };

std::optional<Adapter> adapterFromName(std::string_view name);
std::string_view adapterName(Adapter adapter);

// EGA, VGA and MCGA: the EGA/VGA BIOS services, a row offset register, fonts the program can
// load (CGA and MDA have a character ROM).
constexpr bool isEgaClass(Adapter a) {
    return a != Adapter::cga && a != Adapter::mda;
}
// The EGA's attribute controller with its palette registers (the MCGA has none).
constexpr bool hasAttributeController(Adapter a) {
    return isEgaClass(a) && a != Adapter::mcga;
}
// A DAC between the attribute and the monitor, and with it mode 13h.
constexpr bool hasDac(Adapter a) {
    return a == Adapter::vga || a == Adapter::vgaMono || a == Adapter::mcga;
}
// A monochrome monitor.
constexpr bool isMonochrome(Adapter a) {
    return a == Adapter::vgaMono || a == Adapter::mda;
}

}  // namespace qx2
