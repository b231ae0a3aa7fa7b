// What the terminal sends for the program, on its way in: keystrokes, the break, pointer moves
// and button changes wait host-side (PacedInput) and go in as the program waits for them, so a
// burst that arrives in one read (keys typed ahead over a slow link, a paste, a click's press and
// release in one report pair) is taken one piece at a time.
#pragma once

#include <cstdint>

#include "frontends/common/paced_input.h"
#include "frontends/terminal/screen_model.h"
#include "platform/machine.h"

namespace qx2::terminal {

class ProgramInput {
public:
    // The events of one read of the terminal follow. Keys of one read are a burst, never key
    // repeat; an arrow or function key that comes again in a later read while the first is
    // still waiting is repeat, and is coalesced.
    void startRead() { ++read_; }
    void key(const KeyStroke& stroke, Nanoseconds now);
    void ctrlBreak(Machine& machine) { queue_.ctrlBreak(machine); }
    // A mouse report, its position already in driver coordinates.
    void mouse(DriverPoint point, std::uint8_t buttons, std::uint8_t shift, Machine& machine,
               Nanoseconds now);

    bool poll(Machine& machine, bool quiet) { return queue_.poll(machine, quiet); }
    bool handOverdue(Machine& machine) { return queue_.handOverdue(machine); }
    bool programWaited() const { return queue_.programWaited(); }
    bool empty() const { return queue_.empty(); }

private:
    PacedInput queue_;
    unsigned read_ = 0;
    unsigned lastKeyRead_ = 0;
    KeyStroke lastKey_;
    DriverPoint pointer_{-1, -1};
    std::uint8_t buttons_ = 0;
};

}  // namespace qx2::terminal
