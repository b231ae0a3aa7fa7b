// What the user asked of the host: which front end, which PC, and the program's own command
// line. Parsed once in main; each front end reads what concerns it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/personality.h"

namespace qx2 {

enum class FrontEnd { automatic, window, terminal, headless };

struct HostOptions {
    FrontEnd frontEnd = FrontEnd::automatic;
    Personality personality;
    std::string printer;        // "" none, "FILE", or "|COMMAND"
    std::string script;         // headless: the script file
    std::string exportDirectory;  // where --export writes the issue; "" runs the program
    // Window: whole multiples only. Unset: as the window was last time, else smooth.
    std::optional<bool> integerScaling;
    bool fullscreen = false;      // window: start fullscreen
    int escapeTimeoutMs = 50;     // terminal: how long a lone ESC waits for more bytes
    std::vector<std::string> programArgs;  // the program's own command line (without argv[0])
    std::vector<std::string> dataDirectories;  // where vga.dat is looked for after the cwd
};

// What a command line asks for besides a run: the help text or the version.
enum class HostRequest { run, help, version };

// Parses the host's options (those starting with "--", up to "--" or the first other
// argument) into `options`, over what it holds already (a configuration file's defaults).
// Options that switch something on also take a value, yes or no (--fullscreen=no). Returns an
// error message, or nullopt with `options` filled.
std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options, HostRequest& request);
std::string hostOptionsHelp();

// How an option can be given, by its name without the dashes ("adapter"): with a value, as a
// switch (yes or no), as the choice of front end, or only on the command line (help,
// version, script, export). Nothing for a name that is no option.
enum class OptionForm { value, onOff, frontEnd, commandLineOnly };
std::optional<OptionForm> hostOptionForm(std::string_view name);

// "yes", "true", "on", "1" and "no", "false", "off", "0"; nothing for any other word.
std::optional<bool> parseOnOff(std::string_view word);

}  // namespace qx2
