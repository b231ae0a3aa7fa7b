// A virtual PC in a program session whose host plays a script into it, as a user of the headless
// front end would give it: the steps of a test in the script language, with looks at the machine
// between them.
#pragma once

#include <memory>

#include "frontends/headless/script_player.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "program/session.h"

namespace qx2::testing {

struct ScriptedSession {
    explicit ScriptedSession(const Personality& personality = Personality{})
        : machine(personality, std::make_unique<VirtualClock>()), session(machine, &player) {}

    ScriptPlayer player;
    Machine machine;
    ProgramSession session;
};

}  // namespace qx2::testing
