/*
 * Translates between adapter names and Adapter values, both ways through one table searched from
 * the top.
 */
#include "platform/adapter.h"

#include <array>
#include <utility>

namespace qx2 {
namespace {
constexpr std::array<std::pair<std::string_view, Adapter>, 6> kNames = {{
    {"vga", Adapter::vga},
    {"vga-mono", Adapter::vgaMono},
    {"ega", Adapter::ega},
    {"mcga", Adapter::mcga},
    {"cga", Adapter::cga},
    {"mda", Adapter::mda},
}};
}  // namespace

// The match is exact, including case: "VGA" gives no adapter.
std::optional<Adapter> adapterFromName(std::string_view name) {
    for (const auto& [text, adapter] : kNames) {
        if (text == name) return adapter;
    }
    return std::nullopt;
}

std::string_view adapterName(Adapter adapter) {
    for (const auto& [text, value] : kNames) {
        if (value == adapter) return text;
    }
    // A value without a table row is reported as "vga".
    return "vga";
}

}  // namespace qx2
