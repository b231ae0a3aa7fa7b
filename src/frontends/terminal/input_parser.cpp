#include "frontends/terminal/input_parser.h"

#include <algorithm>
#include <charconv>

#include "common/cp437.h"

namespace qx2::terminal {
namespace {

constexpr char kEsc = '\x1b';

bool isCsiParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isCsiIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isCsiFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bounds on what a terminal may send: no sequence we know is longer, no parameter larger (a
// pixel coordinate on the widest screen is far below), no sequence has more parameters.
constexpr std::size_t kMaxSequenceBody = 64;
constexpr int kMaxNumber = 65535;
constexpr std::size_t kMaxParameters = 16;
constexpr int kMaxModifierParam = 256;  // 1 + eight modifier bits

int addDigit(int value, char digit) {
    return std::min(kMaxNumber, value * 10 + (digit - '0'));
}

// Numbers of a CSI parameter string such as "1;5" (missing ones are 0, sub-parameters after
// ':' ignored, anything past the 16th dropped).
struct Parameters {
    int values[kMaxParameters] = {};
    std::size_t count = 0;
    int operator[](std::size_t n) const { return n < count ? values[n] : 0; }
};

Parameters numbers(std::string_view text) {
    Parameters result;
    result.count = 1;
    bool inNumber = true;
    for (const char c : text) {
        if (c == ';') {
            if (result.count == kMaxParameters) break;
            ++result.count;
            inNumber = true;
        } else if (c >= '0' && c <= '9') {
            if (inNumber) {
                int& value = result.values[result.count - 1];
                value = addDigit(value, c);
            }
        } else {
            inNumber = false;
        }
    }
    return result;
}

// Length of the UTF-8 sequence that starts with `lead`, 0 if it cannot start one.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The `~` sequences of the editing and function keys (VT220 numbering).
std::string_view tildeKey(int code) {
    switch (code) {
        case 1: case 7: return "Home";
        case 2: return "Ins";
        case 3: return "Del";
        case 4: case 8: return "End";
        case 5: return "PgUp";
        case 6: return "PgDn";
        case 11: return "F1";
        case 12: return "F2";
        case 13: return "F3";
        case 14: return "F4";
        case 15: return "F5";
        case 17: return "F6";
        case 18: return "F7";
        case 19: return "F8";
        case 20: return "F9";
        case 21: return "F10";
        case 23: return "F11";
        case 24: return "F12";
        default: return {};
    }
}

// Keys whose sequences end in a letter (CSI or SS3).
std::string_view letterKey(char final) {
    switch (final) {
        case 'A': return "Up";
        case 'B': return "Down";
        case 'C': return "Right";
        case 'D': return "Left";
        case 'H': return "Home";
        case 'F': return "End";
        case 'P': return "F1";
        case 'Q': return "F2";
        case 'R': return "F3";
        case 'S': return "F4";
        default: return {};
    }
}

}  // namespace

void InputParser::feed(std::string_view bytes, std::uint64_t nowMs) {
    if (bytes.empty()) return;
    const std::size_t before = pending_.size();
    pending_.append(bytes);
    parse(false);
    // The wait of a pending ESC starts when the item in front arrived; a sequence being
    // dropped ends when nothing has come for as long.
    if (skipping_ || (!pending_.empty() && (before == 0 || pending_.size() <= bytes.size()))) {
        pendingSince_ = nowMs;
    }
}

void InputParser::expire(std::uint64_t nowMs) {
    if (!waiting()) return;
    if (nowMs >= pendingSince_ + static_cast<std::uint64_t>(escapeTimeoutMs_)) parse(true);
}

std::optional<std::uint64_t> InputParser::deadline() const {
    if (!waiting()) return std::nullopt;
    return pendingSince_ + static_cast<std::uint64_t>(escapeTimeoutMs_);
}

bool InputParser::pump(ByteSource& source, int timeoutMs, std::uint64_t (*nowMs)()) {
    int wait = timeoutMs;
    if (const auto due = deadline()) {
        const std::uint64_t now = nowMs();
        const int left = *due > now ? static_cast<int>(*due - now) : 0;
        wait = wait < 0 ? left : std::min(wait, left);
    }
    std::string bytes;
    const bool open = source.read(bytes, wait);
    feed(bytes, nowMs());
    expire(nowMs());
    return open;
}

std::vector<InputEvent> InputParser::take() {
    std::vector<InputEvent> result;
    result.swap(events_);
    return result;
}

void InputParser::parse(bool final) {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const std::string_view in = std::string_view(pending_).substr(done);
        if (skipping_) {
            done += skipRest(in);
            continue;
        }
        const std::size_t used = decodeOne(in, final);
        if (used == 0) break;
        done += used;
    }
    pending_.erase(0, done);
    if (final) skipping_ = false;
}

std::size_t InputParser::skipRest(std::string_view in) {
    std::size_t i = 0;
    while (i < in.size() && (isCsiParameter(static_cast<unsigned char>(in[i])) ||
                             isCsiIntermediate(static_cast<unsigned char>(in[i])))) {
        ++i;
    }
    if (i == in.size()) return i;
    skipping_ = false;
    return isCsiFinal(static_cast<unsigned char>(in[i])) ? i + 1 : i;
}

std::size_t InputParser::decodeOne(std::string_view in, bool final) {
    const auto lead = static_cast<unsigned char>(in[0]);
    if (lead == 0x1B) return decodeEscape(in, final);
    if (lead >= 0x80) {
        const std::size_t length = utf8Length(lead);
        // Continuation bytes that follow, up to the sequence's length.
        std::size_t follow = 0;
        while (length != 0 && follow + 1 < std::min(length, in.size()) &&
               isContinuation(static_cast<unsigned char>(in[follow + 1]))) {
            ++follow;
        }
        if (length != 0 && follow + 1 == length) {
            std::string_view text = in.substr(0, length);
            if (const auto ch = cp437::decodeUtf8(text)) {
                if (*ch <= 0xFF) {
                    eighthBitCharacter(*ch, false);
                } else {
                    character(*ch, false);
                }
            }
            return length;
        }
        if (length != 0 && follow + 1 == in.size() && !final) return 0;  // more may come
        // UTF-8 begun and broken off: dropped, the next character kept.
        if (follow > 0) return 1 + follow;
        // A byte that starts no UTF-8 here: from a terminal that sends 8-bit characters.
        eighthBitCharacter(lead, false);
        return 1;
    }
    character(lead, false);
    return 1;
}

std::size_t InputParser::decodeEscape(std::string_view in, bool final) {
    if (in.size() == 1) {
        if (!final) return 0;
        namedKey("Esc", 0, false);
        return 1;
    }
    const char next = in[1];
    if (next == '[') return decodeCsi(in, 2, final, false);
    if (next == 'O') return decodeSs3(in, 2, final, false);
    if (next == kEsc) {
        // ESC ESC [ ... : some terminals send Alt with a cursor key this way.
        if (in.size() == 2) {
            if (!final) return 0;
        } else if (in[2] == '[') {
            const std::size_t used = decodeCsi(in, 3, final, true);
            if (used != 0 || !final) return used;
        } else if (in[2] == 'O') {
            const std::size_t used = decodeSs3(in, 3, final, true);
            if (used != 0 || !final) return used;
        }
        namedKey("Esc", 0, false);
        return 1;
    }
    // ESC and a character: the character with Alt.
    const auto lead = static_cast<unsigned char>(next);
    const std::size_t length = utf8Length(lead);
    if (length == 0) return 2;
    for (std::size_t i = 2; i < std::min(1 + length, in.size()); ++i) {
        if (!isContinuation(static_cast<unsigned char>(in[i]))) return 2;
    }
    if (in.size() < 1 + length) {
        if (!final) return 0;
        namedKey("Esc", 0, false);
        return 1;
    }
    std::string_view text = in.substr(1, length);
    if (const auto ch = cp437::decodeUtf8(text)) character(*ch, true);
    return 1 + length;
}

std::size_t InputParser::decodeCsi(std::string_view in, std::size_t start, bool final, bool alt) {
    std::size_t i = start;
    const std::size_t limit = std::min(in.size(), start + kMaxSequenceBody + 1);
    while (i < limit && isCsiParameter(static_cast<unsigned char>(in[i]))) ++i;
    const std::size_t parameterEnd = i;
    while (i < limit && isCsiIntermediate(static_cast<unsigned char>(in[i]))) ++i;
    if (i - start > kMaxSequenceBody) {
        skipping_ = true;  // longer than anything we know: dropped, whatever follows of it too
        return i;
    }
    if (i >= in.size()) {
        if (!final) return 0;
        if (i == start) {
            // ESC [ and nothing more: Alt+[.
            character('[', true);
            return start;
        }
        return in.size();  // a broken sequence: dropped
    }
    const auto finalByte = static_cast<unsigned char>(in[i]);
    if (!isCsiFinal(finalByte)) return i;  // broken: drop up to the odd byte
    std::string_view parameters(in.data() + start, parameterEnd - start);
    const std::string_view intermediates(in.data() + parameterEnd, i - parameterEnd);
    const std::size_t used = i + 1;
    char prefix = 0;
    if (!parameters.empty() && (parameters[0] == '<' || parameters[0] == '?' ||
                                parameters[0] == '>' || parameters[0] == '=')) {
        prefix = parameters[0];
        parameters.remove_prefix(1);
    }
    const Parameters params = numbers(parameters);
    auto param = [&](std::size_t n) { return params[n]; };

    if (prefix == '<' && (finalByte == 'M' || finalByte == 'm') && params.count >= 3) {
        const int code = param(0);
        if (code & 64) {
            // The wheel scrolls as Up and Down do (the PC mouse had none); sideways turns and
            // anything but a press mean nothing here.
            const int wheelButton = code & 3;
            if (finalByte == 'M' && !(code & 32) && wheelButton < 2) {
                for (const KeyStroke& stroke : wheel_.turn(wheelButton == 0 ? 1.0f : -1.0f)) {
                    InputEvent event;
                    event.key = stroke;
                    events_.push_back(event);
                }
            }
            return used;
        }
        const bool motion = (code & 32) != 0;
        static constexpr std::uint8_t kDriverBit[3] = {0x01, 0x04, 0x02};  // left, middle, right
        const int button = code & 3;
        if (!motion && button < 3) {
            if (finalByte == 'M') {
                mouseButtons_ |= kDriverBit[button];
            } else {
                mouseButtons_ &= static_cast<std::uint8_t>(~kDriverBit[button]);
            }
        }
        InputEvent event;
        event.type = InputEvent::Type::mouse;
        event.x = std::max(0, param(1) - 1);
        event.y = std::max(0, param(2) - 1);
        event.pixels = pixelMouse_;
        event.buttons = mouseButtons_;
        event.shift = static_cast<std::uint8_t>(((code & 4) ? kShiftLeft : 0) |
                                                ((code & 8) ? kShiftAlt : 0) |
                                                ((code & 16) ? kShiftCtrl : 0));
        events_.push_back(event);
        return used;
    }
    if (prefix == '?' && intermediates == "$" && finalByte == 'y') {
        InputEvent event;
        event.type = InputEvent::Type::modeReport;
        event.mode = param(0);
        event.value = param(1);
        events_.push_back(event);
        return used;
    }
    if (prefix != 0 || !intermediates.empty()) return used;  // nothing we asked for
    if (finalByte == 't') {
        if (param(0) == 6) {
            InputEvent event;
            event.type = InputEvent::Type::cellSize;
            event.y = param(1);
            event.x = param(2);
            events_.push_back(event);
        }
        return used;
    }
    if (finalByte == '~') {
        if (const auto name = tildeKey(param(0)); !name.empty()) namedKey(name, param(1), alt);
        return used;
    }
    if (finalByte == 'Z') {
        namedKey("Shift+Tab", 0, alt);
        return used;
    }
    if (finalByte == '[' && parameters.empty()) {
        // The Linux console's F1-F5: ESC [ [ A to E.
        if (used >= in.size()) return final ? used : 0;
        const char key = in[used];
        if (key >= 'A' && key <= 'E') {
            static constexpr std::string_view kKeys[] = {"F1", "F2", "F3", "F4", "F5"};
            namedKey(kKeys[key - 'A'], 0, alt);
        }
        return used + 1;
    }
    if (const auto name = letterKey(static_cast<char>(finalByte)); !name.empty()) {
        namedKey(name, param(1), alt);
    }
    return used;
}

std::size_t InputParser::decodeSs3(std::string_view in, std::size_t start, bool final, bool alt) {
    if (in.size() <= start) {
        if (!final) return 0;
        character('O', true);  // ESC O and nothing more: Alt+O
        return start;
    }
    // Application-mode keys; some terminals put a modifier digit before the letter.
    std::size_t i = start;
    int modifier = 0;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
        if (i - start == kMaxSequenceBody) {
            skipping_ = true;
            return i;
        }
        modifier = addDigit(modifier, in[i]);
        ++i;
    }
    if (i >= in.size()) return final ? in.size() : 0;
    const char key = in[i];
    if (key == 'M') {
        namedKey("Enter", modifier, alt);  // the keypad's Enter
    } else if (const auto name = letterKey(key); !name.empty()) {
        namedKey(name, modifier, alt);
    }
    return i + 1;
}

void InputParser::namedKey(std::string_view name, int modifierParam, bool alt) {
    // xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl). The PC has one form per key, so
    // Ctrl wins over Alt over Shift.
    // A number past every modifier a terminal has is no modifier at all.
    const int bits = modifierParam > 1 && modifierParam <= kMaxModifierParam ? modifierParam - 1 : 0;
    std::string full;
    if (bits & 4) {
        full = "Ctrl+";
    } else if ((bits & 2) || alt) {
        full = "Alt+";
    } else if (bits & 1) {
        full = "Shift+";
    }
    full += name;
    auto stroke = keyFromName(full);
    if (!stroke) stroke = keyFromName(name);
    if (!stroke) return;
    InputEvent event;
    event.type = stroke->isBreak ? InputEvent::Type::ctrlBreak : InputEvent::Type::key;
    event.key = *stroke;
    events_.push_back(event);
}

void InputParser::eighthBitCharacter(char32_t ch, bool alt) {
    if (eighthBitIsMeta_) {
        character(ch & 0x7F, true);
    } else if (ch >= 0xA0) {
        character(ch, alt);  // Latin-1 text
    }
}

void InputParser::character(char32_t ch, bool alt) {
    auto push = [&](KeyStroke stroke) {
        InputEvent event;
        event.key = stroke;
        events_.push_back(event);
    };
    switch (ch) {
        case U'\r': namedKey("Enter", 0, alt); return;
        case U'\n': if (alt) namedKey("Enter", 0, true); else push({0x1C, 0x0A}); return;  // Ctrl+Enter
        case U'\t': namedKey("Tab", 0, alt); return;
        case 0x08:
        case 0x7F: namedKey("Backspace", 0, alt); return;
        case U' ': namedKey("Space", 0, alt); return;
        case 0x1C: {  // Ctrl+\ stands for Ctrl+Break
            InputEvent event;
            event.type = InputEvent::Type::ctrlBreak;
            event.key.isBreak = true;
            events_.push_back(event);
            return;
        }
        case 0x1D: push({0x1B, 0x1D}); return;  // Ctrl+]
        case 0x1E: push({0x07, 0x1E}); return;  // Ctrl+^
        case 0x1F: push({0x0C, 0x1F}); return;  // Ctrl+_
        case 0x00: push({0x03, 0x00}); return;  // Ctrl+@
        default: break;
    }
    if (ch < 0x20) {
        const char letter = static_cast<char>('a' + (ch - 1));
        if (const auto stroke = keyWithModifier(letter, alt ? Modifier::alt : Modifier::ctrl)) {
            push(*stroke);
        }
        return;
    }
    if (ch < 0x80) {
        const char c = static_cast<char>(ch);
        if (alt) {
            if (const auto stroke = keyWithModifier(c, Modifier::alt)) {
                push(*stroke);
                return;
            }
        }
        if (const auto stroke = keyForUnicode(ch)) push(*stroke);
        return;
    }
    if (const auto stroke = keyForUnicode(ch)) push(*stroke);
}

}  // namespace qx2::terminal
