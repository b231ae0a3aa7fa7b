// The program's entry point and break handler.
#pragma once

namespace qx2 {

// The program as DOS starts it: argv[0] is the program's name; returns the exit status.
int programMain(int argc, const char* const* argv);
void handleBreak();
// Returns every module's state to program start, so that a process can run the program again
// (tests do).
void resetProgramState();

}  // namespace qx2
