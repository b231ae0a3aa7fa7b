// What the program leaves on the text screen, for the host's standard output (the DOS prompt
// would have shown it below the program).
#include <algorithm>
#include <string>

#include "common/cp437.h"
#include "platform/bios_data.h"
#include "platform/machine.h"

namespace qx2 {

std::string Machine::textScreenForConsole() const {
    const std::uint8_t mode = bdaByte(bda::kVideoMode);
    if (mode == 0x13) return {};
    const std::uint32_t base = (mode == 7 ? 0xB0000u : 0xB8000u) + bdaWord(bda::kPageStart);
    const int columns = bdaWord(bda::kColumns);
    const int cursorRow = highByte(bdaWord(bda::kCursorPositions));
    std::string out;
    const int firstRow = videoBios_.modeSetSinceStart() ? 0 : std::min(consoleStartRow_, cursorRow);
    for (int row = firstRow; row <= cursorRow; ++row) {
        std::string line;
        std::size_t kept = 0;
        for (int column = 0; column < columns; ++column) {
            const std::uint8_t ch =
                readByte(base + static_cast<std::uint32_t>((row * columns + column) * 2));
            line += cp437::toUtf8(ch);
            if (ch != 0x20 && ch != 0x00) kept = line.size();
        }
        line.resize(kept);
        out += line;
        out += '\n';
    }
    // Nothing but blank lines: nothing to show.
    if (out.find_first_not_of('\n') == std::string::npos) return {};
    return out;
}

}  // namespace qx2
