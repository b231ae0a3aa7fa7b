/*
 * Turns one browser key event into a HostKeyPress. The key's place is tried first against a fixed
 * table, so keys named there keep their identity in any layout. Modifier keys come back with only
 * the modifiers filled in, and the rest become a character, taken from the layout or, under Ctrl
 * or Alt, from the place if need be. The caller unpacks the page's modifier bits with domModifiers
 * first and passes the result in. The tables are constant and no state is kept between calls.
 */
#include "frontends/web/dom_keys.h"

#include <utility>

#include "common/cp437.h"

namespace qx2 {
namespace {

// Matched before `key` is looked at, so Space and the keypad digits come out as named keys, not as
// characters, whatever NumLock says.
constexpr std::pair<std::string_view, HostKey> kCodes[] = {
    {"Enter", HostKey::enter},
    {"NumpadEnter", HostKey::keypadEnter},
    {"Escape", HostKey::escape},
    {"Tab", HostKey::tab},
    {"Backspace", HostKey::backspace},
    {"Space", HostKey::space},
    {"ArrowUp", HostKey::up},
    {"ArrowDown", HostKey::down},
    {"ArrowLeft", HostKey::left},
    {"ArrowRight", HostKey::right},
    {"PageUp", HostKey::pageUp},
    {"PageDown", HostKey::pageDown},
    {"Home", HostKey::home},
    {"End", HostKey::end},
    {"Insert", HostKey::insert},
    {"Delete", HostKey::del},
    {"F1", HostKey::f1},
    {"F2", HostKey::f2},
    {"F3", HostKey::f3},
    {"F4", HostKey::f4},
    {"F5", HostKey::f5},
    {"F6", HostKey::f6},
    {"F7", HostKey::f7},
    {"F8", HostKey::f8},
    {"F9", HostKey::f9},
    {"F10", HostKey::f10},
    {"F11", HostKey::f11},
    {"F12", HostKey::f12},
    {"Pause", HostKey::pause},
    {"PrintScreen", HostKey::printScreen},
    {"Numpad0", HostKey::keypad0},
    {"Numpad1", HostKey::keypad1},
    {"Numpad2", HostKey::keypad2},
    {"Numpad3", HostKey::keypad3},
    {"Numpad4", HostKey::keypad4},
    {"Numpad5", HostKey::keypad5},
    {"Numpad6", HostKey::keypad6},
    {"Numpad7", HostKey::keypad7},
    {"Numpad8", HostKey::keypad8},
    {"Numpad9", HostKey::keypad9},
    {"NumpadDecimal", HostKey::keypadPeriod},
    {"NumpadDivide", HostKey::keypadDivide},
    {"NumpadMultiply", HostKey::keypadMultiply},
    {"NumpadSubtract", HostKey::keypadMinus},
    {"NumpadAdd", HostKey::keypadPlus},
};

// Keys whose character, when Ctrl or Alt hides it from `key`, their place tells (US layout).
constexpr std::pair<std::string_view, char> kPlacedCharacters[] = {
    {"Minus", '-'},      {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},      {"Comma", ','},
    {"Period", '.'},     {"Slash", '/'},     {"Backquote", '`'},
};

constexpr std::string_view kModifierCodes[] = {
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",    "AltRight",
    "MetaLeft",  "MetaRight",  "NumLock",     "CapsLock",     "ScrollLock",
};

// The one character `key` holds, or 0 when it is a key name ("Enter", "Dead") or empty.
char32_t singleCharacter(std::string_view key) {
    // The decoder moves `rest` past the character it reads, so bytes left over mean a longer name:
    // "Enter" leaves "nter" and gives 0, while the two bytes of "é" give 0xE9.
    std::string_view rest = key;
    const auto first = cp437::decodeUtf8(rest);
    if (!first || !rest.empty()) return 0;
    return *first;
}

// The character printed on the key at `code`: "KeyA" is 'a', "Digit1" is '1'.
char32_t placedCharacter(std::string_view code) {
    // The length test comes first and keeps code[3] in range. The letter is lower case even with
    // Shift held: "KeyQ" gives 81 - 65 + 97 = 113, 'q'.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<char32_t>(code[3] - 'A' + 'a');
    }
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
        return static_cast<char32_t>(code[5]);
    }
    for (const auto& [name, character] : kPlacedCharacters) {
        if (name == code) return static_cast<char32_t>(character);
    }
    return 0;
}

}  // namespace

// Bits outside the six masks are ignored; 5 (1 + 4) sets leftShift and ctrl.
HostModifiers domModifiers(int bits) {
    HostModifiers modifiers;
    modifiers.leftShift = (bits & kDomLeftShift) != 0;
    modifiers.rightShift = (bits & kDomRightShift) != 0;
    modifiers.ctrl = (bits & kDomCtrl) != 0;
    modifiers.alt = (bits & kDomAlt) != 0;
    modifiers.numLock = (bits & kDomNumLock) != 0;
    modifiers.capsLock = (bits & kDomCapsLock) != 0;
    return modifiers;
}

bool domModifierKey(std::string_view code) {
    for (const auto modifier : kModifierCodes) {
        if (modifier == code) return true;
    }
    return false;
}

HostKeyPress domKeyPress(std::string_view code, std::string_view key,
                         const HostModifiers& modifiers) {
    HostKeyPress press;
    press.modifiers = modifiers;
    for (const auto& [name, hostKey] : kCodes) {
        if (name == code) {
            press.key = hostKey;
            return press;
        }
    }
    if (domModifierKey(code)) return press;
    // A character key: `key` is its character in the user's layout (shifted with Shift). With
    // Ctrl or Alt some layouts give another character or none; the key's place tells then.
    char32_t character = singleCharacter(key);
    // Ctrl+Alt on "KeyA" giving "å" (0xE5) falls back to 'a', but a printable ASCII character such
    // as an AltGr '@' is kept. Without Ctrl or Alt, "å" passes through unchanged.
    if ((modifiers.ctrl || modifiers.alt) && (character < 0x20 || character >= 0x7F)) {
        character = placedCharacter(code);
    }
    // Also catches the 0 both helpers return for no character; the press then goes back with its
    // key unset.
    if (character < 0x20 || character == 0x7F) return press;
    press.key = HostKey::character;
    press.character = character;
    return press;
}

}  // namespace qx2
