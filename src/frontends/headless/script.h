// The headless front end's script: one command a line, '#' starts a comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/keys.h"
#include "platform/clock.h"

namespace qx2 {

struct ScriptCommand {
    enum class Kind { key, mouse, cell, press, release, click, wait, screen, shot, dac, record,
                      recordOff };
    Kind kind = Kind::key;
    int line = 0;
    KeyStroke key;             // key
    int x = 0, y = 0;          // mouse: driver coordinates; cell: column, row
    std::uint8_t button = 0;   // press/release/click: 1 left, 2 right, 4 middle
    Nanoseconds duration = 0;  // wait; record: the interval
    std::string path;          // screen/shot/dac: the file; record: the prefix
};

struct ScriptError {
    int line;
    std::string message;
};

// Parses a whole script; `type TEXT` becomes one key command per character.
std::vector<ScriptCommand> parseScript(std::string_view text, std::vector<ScriptError>& errors);

// "300ms", "2s", "1.5s", "250us": nullopt when malformed.
std::optional<Nanoseconds> parseDuration(std::string_view text);

}  // namespace qx2
