// A virtual PC of a chosen kind on the virtual clock, current for the platform calls.
#pragma once

#include "platform/platform.h"
#include "support/session_machine.h"

namespace qx2::testing {

// Sets up a session machine for one adapter, with or without a mouse. Tests issue int 10h calls
// through video() and read text memory and the BIOS data area back from the machine.
struct MachineFixture : SessionMachine {
    explicit MachineFixture(Adapter adapter = Adapter::vga, bool mouse = true)
        : SessionMachine(personalityFor(adapter, mouse)) {}

    Regs video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Regs r{.ax = ax, .bx = bx, .cx = cx, .dx = dx};
        platform::interrupt(0x10, r);
        return r;
    }
    // Two bytes a cell, 80 cells a row: row 1, column 2 lies at B8000h + 82 * 2 = B80A4h.
    std::uint8_t charAt(int row, int column) const {
        return machine.readByte(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2));
    }
    std::uint8_t attrAt(int row, int column) const {
        return machine.readByte(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2 + 1));
    }
    // Row in the high byte, column in the low: 0x0501 gives {5, 1}.
    std::pair<int, int> cursor() const {
        const std::uint16_t position = machine.bdaWord(bda::kCursorPositions);
        return {position >> 8, position & 0xFF};
    }
};

}  // namespace qx2::testing
