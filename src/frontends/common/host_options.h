// What the user asked of the host: which front end, which PC, and the program's own command
// line. Parsed once in main; each front end reads what concerns it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/personality.h"

namespace qx2 {

enum class FrontEnd { automatic, window, terminal, headless };

struct HostOptions {
    FrontEnd frontEnd = FrontEnd::automatic;
    Personality personality;
    std::string printer;        // "" none, "FILE", or "|COMMAND"
    std::string script;         // headless: the script file
    bool integerScaling = false;  // window: whole multiples only
    bool fullscreen = false;      // window: start fullscreen
    int escapeTimeoutMs = 50;     // terminal: how long a lone ESC waits for more bytes
    std::vector<std::string> programArgs;  // the program's own command line (without argv[0])
    std::vector<std::string> dataDirectories;  // where vga.dat is looked for after the cwd
};

// Parses the host's options (those starting with "--", up to "--" or the first other
// argument). Returns an error message, or nullopt with `options` filled.
std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options, bool& helpRequested);
std::string hostOptionsHelp();

}  // namespace qx2
