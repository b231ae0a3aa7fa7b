// A virtual PC for the pointer tests, in a program session: the pointer module is at its
// program-start state on both ends of a test.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scanout.h"
#include "pointer/arrow_pointer.h"
#include "pointer/mouse.h"
#include "support/session_machine.h"

namespace qx2::pointer_test {

using testing::personalityFor;

class PointerMachine : public testing::SessionMachine {
public:
    explicit PointerMachine(const Personality& personality) : SessionMachine(personality) {
        hideCursor();
    }

    std::uint32_t cellAddress(int row, int column) const {
        const std::uint32_t base = isMonochrome(machine.personality().adapter) ? 0xB0000 : 0xB8000;
        return base + static_cast<std::uint32_t>((row * 80 + column) * 2);
    }
    std::uint8_t character(int row, int column) const {
        return machine.readByte(cellAddress(row, column));
    }
    std::uint8_t attribute(int row, int column) const {
        return machine.readByte(cellAddress(row, column) + 1);
    }
    void setCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
        machine.writeByte(cellAddress(row, column), character);
        machine.writeByte(cellAddress(row, column) + 1, attribute);
    }
    std::vector<std::uint8_t> textMemory() const {
        std::vector<std::uint8_t> bytes(4000);
        for (std::uint32_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = machine.readByte(cellAddress(0, 0) + i);
        }
        return bytes;
    }

    // Fills the screen with characters that have dots in every pixel column, in a few colours
    // (no blinking attributes, so every frame shows the same).
    void fillWithText() {
        static constexpr std::uint8_t kChars[] = {'#', 'M', 'W', '@', 0xB1, '%', 'H', 0xDB, '&'};
        static constexpr std::uint8_t kAttributes[] = {0x1F, 0x4E, 0x70, 0x2A, 0x07, 0x3C};
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                const int n = row * 80 + column;
                setCell(row, column, kChars[n % 9], kAttributes[(n / 3 + row) % 6]);
            }
        }
    }

    // A host move: the driver's interrupt runs at the next entry point.
    void move(int x, int y) {
        machine.moveMouse(x, y);
        machine.enter(0);
    }
    // A host button change, taken once the driver delivers it: a release waits out the hold
    // the driver gives its press.
    void buttons(std::uint8_t held) {
        machine.setMouseButtons(held);
        machine.enter(0);
        while (machine.mouseInputPending()) machine.idleUntil(machine.nextEventTime());
    }

    Picture picture() const { return scanOut(machine.video(), isMonochrome(machine.personality().adapter), 0); }

private:
    void hideCursor() { machine.videoBios().setCursorShape(0x2000); }
};

}  // namespace qx2::pointer_test
