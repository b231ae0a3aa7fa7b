// Text dumps of the machine: the text screen (characters then attributes) and the DAC.
#pragma once

#include <string>

#include "platform/machine.h"

namespace qx2 {

// Rows 0-24 as UTF-8 (CP437 glyphs; code 0 as a blank), then the same rows' attribute bytes as
// 80 two-digit upper-case hex numbers each.
std::string textScreenDump(const Machine& machine);
// The 256 DAC registers, one a line: three two-digit hex 6-bit values.
std::string dacDump(const Machine& machine);

}  // namespace qx2
