// The headless front end's script: one command a line, '#' starts a comment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/keys.h"
#include "platform/clock.h"

namespace qx2 {

struct ScriptCommand {
    enum class Kind { key, type, mouse, cell, press, release, click, wait, screen, shot, dac,
                      record, recordOff };
    Kind kind = Kind::key;
    int line = 0;
    KeyStroke key;             // key
    int x = 0, y = 0;          // mouse: driver coordinates; cell: column, row
    std::uint8_t button = 0;   // press/release/click: 1 left, 2 right, 4 middle
    Nanoseconds duration = 0;  // wait; record: the interval
    std::string path;          // screen/shot/dac: the file; record: the prefix
    std::string text;          // type: the text as written (UTF-8), one keystroke a character
};

struct ScriptError {
    int line;
    std::string message;
};

// Parses a whole script (UTF-8, a byte-order mark allowed at the start).
std::vector<ScriptCommand> parseScript(std::string_view text, std::vector<ScriptError>& errors);
// The same, each command handed to `take` as it is parsed.
void parseScript(std::string_view text, std::vector<ScriptError>& errors,
                 const std::function<void(ScriptCommand&&)>& take);
// No script of `text` has more commands than this.
std::size_t mostCommands(std::string_view text);

// The keystroke of the character at the front of `text` (UTF-8), which is then advanced past
// it; nullopt, with `text` left alone, when the bytes are no UTF-8 or the character cannot be
// typed (it has no key and no code page 437 form).
std::optional<KeyStroke> nextTypedKey(std::string_view& text);

// The shortest interval `record` accepts.
inline constexpr Nanoseconds kMinRecordInterval = 1'000'000;

// `text` in quotes for a message: at most 40 characters of it, control characters and bytes
// that are no UTF-8 written as \xNN.
std::string quoteForMessage(std::string_view text);

// "300ms", "2s", "1.5s", "250us": nullopt when malformed.
std::optional<Nanoseconds> parseDuration(std::string_view text);

}  // namespace qx2
