/*
 * Turns a script's text into commands, line by line, gathering one error for each line it cannot
 * accept instead of stopping at the first. Each accepted command goes to the caller at once, so
 * commands of good lines have gone out even when a later line fails; the caller has to look at the
 * errors and drop them, as ScriptPlayer::tryToPlay does. Words are views into the text, and what a
 * command keeps is copied out of it. The check of typed text and the player read keystrokes
 * through the same function, so they agree on what can be typed.
 */
#include "frontends/headless/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/cp437.h"

namespace qx2 {
namespace {

// Carriage returns go too, so scripts with CRLF line ends parse like the others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The words of `s` into `out`, which keeps its room from line to line.
void splitWords(std::string_view s, std::vector<std::string_view>& out) {
    out.clear();
    while (true) {
        s = trim(s);
        if (s.empty()) break;
        // At least 1 after the loop, since trim left no blank in front; that is what makes the
        // outer loop end.
        std::size_t end = 0;  // up to the next blank or tab
        while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
        out.push_back(s.substr(0, end));
        if (end == s.size()) break;
        s.remove_prefix(end);
    }
}

std::optional<int> parseInt(std::string_view s) {
    int value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole word must be the number: "12x" is refused, and so is a value too big for int.
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Each button is a bit of its own, as the player ORs them into one mask of the buttons held down.
std::optional<std::uint8_t> parseButton(std::string_view s) {
    if (s == "left") return 1;
    if (s == "right") return 2;
    if (s == "middle") return 4;
    return std::nullopt;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kQuotedCharacters = 40;

void appendEscapedByte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

}  // namespace

std::string quoteForMessage(std::string_view text) {
    std::string out = "'";
    std::size_t characters = 0;
    while (!text.empty()) {
        // Tested only while text remains, so exactly 40 characters get no dots. A byte that is no
        // UTF-8 counts as one character.
        if (characters == kQuotedCharacters) {
            out += "...";
            break;
        }
        ++characters;
        const std::string_view before = text;
        const auto ch = cp437::decodeUtf8(text);
        if (!ch) {
            appendEscapedByte(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        } else if (*ch < 0x20 || (*ch >= 0x7F && *ch < 0xA0)) {
            // Decoding has moved `text` past the character, so the difference in size is its
            // length in bytes: U+0085 comes out as \xC2\x85.
            for (std::size_t i = 0; i < before.size() - text.size(); ++i) {
                appendEscapedByte(out, static_cast<unsigned char>(before[i]));
            }
        } else if (*ch == '\\') {
            // Doubled, so that a backslash in the script cannot be taken for the start of an
            // escape.
            out += "\\\\";
        } else {
            out.append(before.substr(0, before.size() - text.size()));
        }
    }
    out += "'";
    return out;
}

std::optional<KeyStroke> nextTypedKey(std::string_view& text) {
    // Decodes from a copy, so that a character without a key leaves the caller's view on it for
    // the error message.
    std::string_view rest = text;
    const auto ch = cp437::decodeUtf8(rest);
    if (!ch) return std::nullopt;
    const auto stroke = keyForUnicode(*ch);
    if (stroke) text = rest;
    return stroke;
}

std::optional<Nanoseconds> parseDuration(std::string_view text) {
    double scale = 0;
    // "ms" and "us" come before "s", which they also end in. "1.5s" becomes 1.5 with scale 1e9, so
    // 1500000000.
    if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
        scale = 1e6;
        text.remove_suffix(2);
    } else if (text.size() > 2 && text.substr(text.size() - 2) == "us") {
        scale = 1e3;
        text.remove_suffix(2);
    } else if (text.size() > 1 && text.back() == 's') {
        scale = 1e9;
        text.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", hence isfinite. The limit is one day in the unit
    // given, 86400000 for "ms", and is checked before multiplying so that the rounding below
    // cannot overflow.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        !std::isfinite(value) || value > 86400.0 * 1e9 / scale) {
        return std::nullopt;
    }
    return static_cast<Nanoseconds>(std::llround(value * scale));
}

std::size_t mostCommands(std::string_view text) {
    // A line gives at most one command, and the last one may lack its newline: "a\nb" counts 2.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::vector<ScriptCommand> parseScript(std::string_view text, std::vector<ScriptError>& errors) {
    std::vector<ScriptCommand> commands;
    commands.reserve(mostCommands(text));  // one allocation however long the script
    parseScript(text, errors, [&](ScriptCommand&& command) { commands.push_back(std::move(command)); });
    return commands;
}

void parseScript(std::string_view text, std::vector<ScriptError>& errors,
                 const std::function<void(ScriptCommand&&)>& take) {
    // Left in, the mark would stick to the first verb and make it unknown.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    int lineNumber = 0;
    std::vector<std::string_view> lineWords;
    // The second condition lets an empty script through once, as a single blank line.
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        auto fail = [&](const std::string& message) { errors.push_back({lineNumber, message}); };
        // `type` keeps its text as written, '#' included.
        std::string_view stripped = trim(line);
        if (stripped == "type" || stripped.substr(0, 5) == "type " || stripped.substr(0, 5) == "type\t") {
            // Drops the verb and one separator only: "type  a#1" types " a#1", its second blank
            // included. Blanks at the end of the line are already trimmed off.
            const std::string_view rest = stripped.substr(std::min<std::size_t>(5, stripped.size()));
            if (rest.empty()) {
                fail("type needs text");
                continue;
            }
            std::string_view unread = rest;
            // Every character is tried now, because the player takes a failed nextTypedKey for the
            // end of the text and would silently skip the rest.
            while (!unread.empty() && nextTypedKey(unread)) {
            }
            if (!unread.empty()) {
                std::string_view bad = unread;
                // Tells the two failures apart: a character that decodes has no key, otherwise the
                // bytes themselves are bad.
                if (cp437::decodeUtf8(bad)) {
                    const std::string_view character = unread.substr(0, unread.size() - bad.size());
                    fail("cannot type the character " + quoteForMessage(character));
                } else {
                    fail("the text is not UTF-8 at " + quoteForMessage(unread));
                }
                continue;
            }
            ScriptCommand command;
            command.kind = ScriptCommand::Kind::type;
            command.line = lineNumber;
            command.text = std::string(rest);
            take(std::move(command));
            continue;
        }
        const auto hash = line.find('#');
        // Cuts inside a word as well, so a file name cannot hold '#': "shot a#b.png" saves to "a".
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        splitWords(line, lineWords);
        const auto& w = lineWords;
        if (w.empty()) {
            if (newline == std::string_view::npos) break;
            continue;
        }
        const std::string_view verb = w[0];
        ScriptCommand command;
        command.line = lineNumber;
        auto arguments = [&](std::size_t n, const char* usage) {
            // The verb is w[0], so n arguments make n + 1 words. This has to pass before w[1] or
            // w[2] is read.
            if (w.size() != n + 1) {
                fail(std::string("usage: ") + usage);
                return false;
            }
            return true;
        };
        if (verb == "key") {
            if (!arguments(1, "key NAME")) continue;
            auto stroke = keyFromName(w[1]);
            if (!stroke) {
                fail("unknown key " + quoteForMessage(w[1]));
                continue;
            }
            // The kind stays at its default, Kind::key.
            command.key = *stroke;
        } else if (verb == "mouse" || verb == "cell") {
            if (!arguments(2, verb == "mouse" ? "mouse X Y" : "cell COLUMN ROW")) continue;
            auto x = parseInt(w[1]);
            auto y = parseInt(w[2]);
            // Cells count from 0. Rows go up to 49 whatever the monitor shows, as the number of
            // rows is only known when the command is played.
            if (!x || !y || *x < 0 || *y < 0 || (verb == "cell" && (*x > 79 || *y > 49))) {
                fail("bad coordinates");
                continue;
            }
            command.kind = verb == "mouse" ? ScriptCommand::Kind::mouse : ScriptCommand::Kind::cell;
            command.x = *x;
            command.y = *y;
        } else if (verb == "press" || verb == "release" || verb == "click") {
            if (!arguments(1, (std::string(verb) + " left|right|middle").c_str())) continue;
            auto button = parseButton(w[1]);
            if (!button) {
                fail("unknown button " + quoteForMessage(w[1]) + " (left, right or middle)");
                continue;
            }
            command.kind = verb == "press"     ? ScriptCommand::Kind::press
                           : verb == "release" ? ScriptCommand::Kind::release
                                               : ScriptCommand::Kind::click;
            command.button = *button;
        } else if (verb == "wait") {
            if (!arguments(1, "wait DURATION (e.g. 300ms, 2s)")) continue;
            auto duration = parseDuration(w[1]);
            if (!duration) {
                fail("bad duration " + quoteForMessage(w[1]) + " (e.g. 300ms, 2s)");
                continue;
            }
            command.kind = ScriptCommand::Kind::wait;
            command.duration = *duration;
        } else if (verb == "screen" || verb == "shot" || verb == "dac") {
            if (!arguments(1, (std::string(verb) + " FILE").c_str())) continue;
            command.kind = verb == "screen" ? ScriptCommand::Kind::screen
                           : verb == "shot" ? ScriptCommand::Kind::shot
                                            : ScriptCommand::Kind::dac;
            command.path = std::string(w[1]);
        } else if (verb == "record") {
            // Only these two words stop a film; "record off 100ms" has three and starts one with
            // the prefix "off".
            if (w.size() == 2 && w[1] == "off") {
                command.kind = ScriptCommand::Kind::recordOff;
            } else {
                if (!arguments(2, "record PREFIX INTERVAL | record off")) continue;
                auto interval = parseDuration(w[2]);
                if (!interval) {
                    fail("bad interval " + quoteForMessage(w[2]) + " (e.g. 100ms)");
                    continue;
                }
                // parseDuration lets 0 through, but the player steps a film's next frame by the
                // interval until it is past the present, which with 0 would never end.
                if (*interval < kMinRecordInterval) {
                    fail("bad interval " + quoteForMessage(w[2]) + " (at least 1ms)");
                    continue;
                }
                command.kind = ScriptCommand::Kind::record;
                command.path = std::string(w[1]);
                command.duration = *interval;
            }
        } else {
            fail("unknown command " + quoteForMessage(verb));
            continue;
        }
        // Reached only by lines without an error, since each failure above continues with the next
        // line.
        take(std::move(command));
        if (newline == std::string_view::npos) break;
    }
}

}  // namespace qx2
