// The terminal's keys on their way to the program: which count as key repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal/program_input.h"
#include "platform/platform.h"
#include "support/session_machine.h"

namespace qx2::terminal {
namespace {

// Reads of the terminal, each a string of keys: 'v' Down, '^' Up, letters as themselves.
struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string handed;
};

KeyStroke stroke(char c) {
    if (c == 'v') return {0x50, 0};
    if (c == '^') return {0x48, 0};
    return {0x1E, static_cast<std::uint8_t>(c)};
}

TEST(TerminalProgramInput, AnArrowComingAgainInALaterReadWhileTheFirstWaitsIsRepeat) {
    const Case cases[] = {
        {"a burst in one read is kept", {"vvv"}, "vvv"},
        {"the same arrow in later reads piles up: one is kept", {"v", "v", "v"}, "v"},
        {"another key in between", {"v", "^", "v"}, "v^v"},
        {"letters are never repeat", {"o", "o"}, "oo"},
        {"a burst, then repeat of its last key", {"^vv", "v"}, "^vv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SessionMachine pc;
        Machine& machine = pc.machine;
        ProgramInput input;
        for (const std::string& read : c.reads) {
            input.startRead();
            for (char k : read) input.key(stroke(k), machine.now());
        }
        std::string handed;
        while (input.poll(machine, true)) {
            Regs r;
            r.ax = 0x0000;
            platform::interrupt(0x16, r);
            handed += r.al() ? static_cast<char>(r.al()) : (r.ah() == 0x50 ? 'v' : '^');
        }
        EXPECT_EQ(handed, c.handed);
    }
}

}  // namespace
}  // namespace qx2::terminal
