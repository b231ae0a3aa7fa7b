// A VGA machine in text mode 3 with ScreenState detected, for the console's operations.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "console/screen_state.h"
#include "platform/platform.h"
#include "support/session_machine.h"

namespace qx2::testing {

// Sets mode 3 through interrupt 0x10 and then runs detectDisplay, in that order, so that
// screenState describes the mode the test will use. The accessors read the emulated machine's
// memory directly, and find the screen through screenState.videoSegment.
struct ConsoleFixture : SessionMachine {
    explicit ConsoleFixture(Adapter adapter = Adapter::vga) : SessionMachine(personalityFor(adapter)) {
        Regs r;
        r.ax = 0x0003;
        platform::interrupt(0x10, r);
        detectDisplay();
    }
    // Two bytes a cell, character then attribute, 80 cells a row, with no range check: segment
    // 0xB800, row 1, column 2 gives 0xB8000 + 82 * 2 = 0xB80A4.
    std::uint32_t cellAddress(int row, int column) const {
        return static_cast<std::uint32_t>(screenState.videoSegment) * 16 +
               static_cast<std::uint32_t>((row * 80 + column) * 2);
    }
    std::uint8_t charAt(int row, int column) const { return machine.readByte(cellAddress(row, column)); }
    std::uint8_t attrAt(int row, int column) const { return machine.readByte(cellAddress(row, column) + 1); }
    std::pair<int, int> cursor() const {
        const std::uint16_t position = machine.bdaWord(bda::cursorPosition(0));
        // Row in the high byte, column in the low: 0x0102 is {1, 2}.
        return {position >> 8, position & 0xFF};
    }
    std::vector<std::uint8_t> screenBytes() const {
        // 80 columns * 25 rows * 2 bytes.
        std::vector<std::uint8_t> bytes(4000);
        for (std::uint32_t i = 0; i < 4000; ++i) bytes[i] = machine.readByte(cellAddress(0, 0) + i);
        return bytes;
    }
};

}  // namespace qx2::testing
