// The program's entry point and break handler.
#pragma once

namespace qx2 {

// The program as DOS starts it: argv[0] is the program's name; returns the exit status.
int programMain(int argc, const char* const* argv);
void handleBreak();
// Ends the program when memory runs out: the timer hook removed, the mouse reset, text mode 3,
// "Out of Memory!", status 0.
[[noreturn]] void outOfMemory();
// Loads the adapter's ROM font into block 0 (8x14 on an EGA, 8x16 otherwise), which also
// brings a 43- or 50-line screen back to 25 rows.
void loadRomFontForAdapter();
// Returns every module's state to program start, so that a process can run the program again
// (tests do).
void resetProgramState();

}  // namespace qx2
