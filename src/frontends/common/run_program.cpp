/*
 * Builds a machine from the options and runs the program on it as a command line would: the
 * session opens first, programMain gets an argument list, and a ProgramExit becomes the returned
 * status.
 */
#include "frontends/common/run_program.h"

#include <cstdio>

#include "program/program.h"
#include "program/session.h"

namespace qx2 {

std::unique_ptr<Machine> makeMachine(const HostOptions& options, std::unique_ptr<Clock> clock) {
    auto machine = std::make_unique<Machine>(options.personality, std::move(clock));
    machine->printer().connect(options.printer);
    machine->setDataDirectories(options.dataDirectories);
    return machine;
}

int runProgram(Machine& machine, Host& host, const std::vector<std::string>& programArgs,
               bool echoScreen) {
    // However the run ends (a host may stop it by throwing), the machine is let go.
    const ProgramSession session(machine, &host);
    std::vector<const char*> argv;
    argv.push_back("QX#2.EXE");
    for (const auto& arg : programArgs) argv.push_back(arg.c_str());
    // The closing null is not counted: two arguments give a count of 3.
    argv.push_back(nullptr);
    int status = 0;
    // Only ProgramExit is caught here; a HostStop passes through to the caller, and the screen is
    // then not echoed.
    try {
        status = programMain(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    if (echoScreen) {
        const std::string text = machine.textScreenForConsole();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace qx2
