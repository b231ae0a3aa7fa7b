// A virtual PC of a chosen kind on the virtual clock, current for the platform calls.
#pragma once

#include <memory>

#include "platform/machine.h"
#include "platform/platform.h"

namespace qx2::testing {

inline Personality personalityFor(Adapter adapter, bool mouse = true) {
    Personality p;
    p.adapter = adapter;
    p.mouseDriver = mouse;
    return p;
}

struct MachineFixture {
    explicit MachineFixture(Adapter adapter = Adapter::vga, bool mouse = true)
        : machine(personalityFor(adapter, mouse), std::make_unique<VirtualClock>()) {
        Machine::setCurrent(&machine);
    }
    ~MachineFixture() { Machine::setCurrent(nullptr); }

    Regs video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        platform::interrupt(0x10, r);
        return r;
    }
    std::uint8_t charAt(int row, int column) const {
        return machine.readByte(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2));
    }
    std::uint8_t attrAt(int row, int column) const {
        return machine.readByte(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2 + 1));
    }
    std::pair<int, int> cursor() const {
        const std::uint16_t position = machine.bdaWord(bda::kCursorPositions);
        return {position >> 8, position & 0xFF};
    }

    Machine machine;
};

}  // namespace qx2::testing
