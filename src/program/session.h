// One run of the program on a machine. While a session lives, the machine is the one the
// program's platform calls reach and the host (if any) gets its input polls; the program's
// state starts as at program start and is put back there when the session ends, however it
// ends (a host may stop a run by throwing).
#pragma once

#include "platform/machine.h"

namespace qx2 {

class ProgramSession {
public:
    explicit ProgramSession(Machine& machine, Host* host = nullptr);
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    Machine& machine() const { return machine_; }

private:
    Machine& machine_;
};

}  // namespace qx2
