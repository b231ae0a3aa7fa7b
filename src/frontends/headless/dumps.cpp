/*
 * Formats a machine's text page and DAC as strings, reading the machine through const references.
 */
#include "frontends/headless/dumps.h"

#include <cstdio>

#include "common/cp437.h"
#include "platform/bios_data.h"

namespace qx2 {

std::string textScreenDump(const Machine& machine) {
    // Mode 7 is monochrome text, at B0000; every other mode, graphics included, is read from
    // B8000.
    const std::uint32_t base = machine.bdaByte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u;
    std::string characters, attributes;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Two bytes a cell, character first: row 1, column 2 is at offset (80 + 2) * 2 = 164.
            const std::uint32_t at = base + static_cast<std::uint32_t>((row * 80 + column) * 2);
            characters += cp437::toUtf8(machine.readByte(at));
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", machine.readByte(at + 1));
            attributes += hex;
        }
        characters += '\n';
        attributes += '\n';
    }
    return characters + attributes;
}

std::string dacDump(const Machine& machine) {
    std::string out;
    for (const auto& entry : machine.video().dac) {
        // A line of two-digit values takes 10 bytes with its newline and terminator.
        char line[16];
        std::snprintf(line, sizeof line, "%02X %02X %02X\n", entry[0], entry[1], entry[2]);
        out += line;
    }
    return out;
}

}  // namespace qx2
