/*
 * Attaches machine and host before resetting the program's state, and detaches them after the
 * final reset, clearing the current machine only if still its own.
 */
#include "program/session.h"

#include "program/program.h"

namespace qx2 {

ProgramSession::ProgramSession(Machine& machine, Host* host)
    : machine_(machine) {
    Machine::setCurrent(&machine_);
    if (host) machine_.setHost(host);
    resetProgramState();
}

ProgramSession::~ProgramSession() {
    resetProgramState();
    machine_.setHost(nullptr);
    if (Machine::current() == &machine_) Machine::setCurrent(nullptr);
}

}  // namespace qx2
