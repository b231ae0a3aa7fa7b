// A virtual PC on the virtual clock in a program session: current for the platform calls, the
// program's state at program start, and both let go when the test ends.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/machine.h"
#include "program/session.h"
#include "support/personality.h"

namespace qx2::testing {

struct SessionMachine {
    explicit SessionMachine(const Personality& personality = Personality{}, Host* host = nullptr)
        : machine(personality, std::make_unique<VirtualClock>()), session(machine, host) {}

    Machine machine;
    ProgramSession session;
};

}  // namespace qx2::testing
