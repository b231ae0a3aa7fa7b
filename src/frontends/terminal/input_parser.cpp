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

// Numbers of a CSI parameter string such as "1;5" (missing ones are 0).
std::vector<int> numbers(std::string_view text) {
    std::vector<int> result;
    while (true) {
        const std::size_t end = std::min(text.find(';'), text.size());
        int value = 0;
        std::from_chars(text.data(), text.data() + end, value);
        result.push_back(value);
        if (end >= text.size()) break;
        text.remove_prefix(end + 1);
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
    // The wait of a pending ESC starts when the item in front arrived.
    if (!pending_.empty() && (before == 0 || pending_.size() <= bytes.size())) pendingSince_ = nowMs;
}

void InputParser::expire(std::uint64_t nowMs) {
    if (pending_.empty()) return;
    if (nowMs >= pendingSince_ + static_cast<std::uint64_t>(escapeTimeoutMs_)) parse(true);
}

std::optional<std::uint64_t> InputParser::deadline() const {
    if (pending_.empty()) return std::nullopt;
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
    while (!pending_.empty()) {
        const std::size_t used = decodeOne(final);
        if (used == 0) break;
        pending_.erase(0, used);
    }
}

std::size_t InputParser::decodeOne(bool final) {
    const auto lead = static_cast<unsigned char>(pending_[0]);
    if (lead == 0x1B) return decodeEscape(final);
    if (lead >= 0x80) {
        const std::size_t length = utf8Length(lead);
        if (length != 0 && pending_.size() < length) {
            if (!final) return 0;
        } else if (length != 0) {
            std::string_view text(pending_.data(), length);
            if (const auto ch = cp437::decodeUtf8(text)) {
                if (*ch <= 0xFF) {
                    eighthBitCharacter(*ch, false);
                } else {
                    character(*ch, false);
                }
                return length;
            }
        }
        // Not UTF-8: a byte from a terminal that sends 8-bit characters.
        eighthBitCharacter(lead, false);
        return 1;
    }
    character(lead, false);
    return 1;
}

std::size_t InputParser::decodeEscape(bool final) {
    if (pending_.size() == 1) {
        if (!final) return 0;
        namedKey("Esc", 0, false);
        return 1;
    }
    const char next = pending_[1];
    if (next == '[') return decodeCsi(2, final, false);
    if (next == 'O') return decodeSs3(2, final, false);
    if (next == kEsc) {
        // ESC ESC [ ... : some terminals send Alt with a cursor key this way.
        if (pending_.size() == 2) {
            if (!final) return 0;
        } else if (pending_[2] == '[') {
            const std::size_t used = decodeCsi(3, final, true);
            if (used != 0 || !final) return used;
        } else if (pending_[2] == 'O') {
            const std::size_t used = decodeSs3(3, final, true);
            if (used != 0 || !final) return used;
        }
        namedKey("Esc", 0, false);
        return 1;
    }
    // ESC and a character: the character with Alt.
    const auto lead = static_cast<unsigned char>(next);
    const std::size_t length = utf8Length(lead);
    if (length == 0) return 2;
    if (pending_.size() < 1 + length) {
        if (!final) return 0;
        namedKey("Esc", 0, false);
        return 1;
    }
    std::string_view text(pending_.data() + 1, length);
    if (const auto ch = cp437::decodeUtf8(text)) character(*ch, true);
    return 1 + length;
}

std::size_t InputParser::decodeCsi(std::size_t start, bool final, bool alt) {
    std::size_t i = start;
    while (i < pending_.size() && isCsiParameter(static_cast<unsigned char>(pending_[i]))) ++i;
    const std::size_t parameterEnd = i;
    while (i < pending_.size() && isCsiIntermediate(static_cast<unsigned char>(pending_[i]))) ++i;
    if (i >= pending_.size()) {
        if (!final) return 0;
        if (i == start) {
            // ESC [ and nothing more: Alt+[.
            character('[', true);
            return start;
        }
        return pending_.size();  // a broken sequence: dropped
    }
    const auto finalByte = static_cast<unsigned char>(pending_[i]);
    if (!isCsiFinal(finalByte)) return i;  // broken: drop up to the odd byte
    std::string_view parameters(pending_.data() + start, parameterEnd - start);
    const std::string_view intermediates(pending_.data() + parameterEnd, i - parameterEnd);
    const std::size_t used = i + 1;
    char prefix = 0;
    if (!parameters.empty() && (parameters[0] == '<' || parameters[0] == '?' ||
                                parameters[0] == '>' || parameters[0] == '=')) {
        prefix = parameters[0];
        parameters.remove_prefix(1);
    }
    const std::vector<int> params = numbers(parameters);
    auto param = [&](std::size_t n) { return n < params.size() ? params[n] : 0; };

    if (prefix == '<' && (finalByte == 'M' || finalByte == 'm') && params.size() >= 3) {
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
        if (used >= pending_.size()) return final ? used : 0;
        const char key = pending_[used];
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

std::size_t InputParser::decodeSs3(std::size_t start, bool final, bool alt) {
    if (pending_.size() <= start) {
        if (!final) return 0;
        character('O', true);  // ESC O and nothing more: Alt+O
        return start;
    }
    // Application-mode keys; some terminals put a modifier digit before the letter.
    std::size_t i = start;
    int modifier = 0;
    while (i < pending_.size() && pending_[i] >= '0' && pending_[i] <= '9') {
        modifier = modifier * 10 + (pending_[i] - '0');
        ++i;
    }
    if (i >= pending_.size()) return final ? pending_.size() : 0;
    const char key = pending_[i];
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
    const int bits = modifierParam > 1 ? modifierParam - 1 : 0;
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
        if (const auto stroke = keyForCharacter(c)) push(*stroke);
        return;
    }
    // Other characters come as their code page 437 code, as typed with Alt and the keypad.
    if (const auto code = cp437::fromUnicode(ch)) push({0x00, *code});
}

}  // namespace qx2::terminal
