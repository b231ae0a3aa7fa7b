#include "frontends/common/host_keys.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "common/cp437.h"

namespace qx2 {
namespace {

constexpr std::uint8_t kScrollLock = 0x10;
constexpr std::uint8_t kNumLock = 0x20;
constexpr std::uint8_t kCapsLock = 0x40;

// Keys with a name in the shared keystroke table.
constexpr std::array<std::pair<HostKey, std::string_view>, 28> kNamedKeys = {{
    {HostKey::enter, "Enter"}, {HostKey::keypadEnter, "Enter"}, {HostKey::escape, "Esc"},
    {HostKey::tab, "Tab"},     {HostKey::backspace, "Backspace"}, {HostKey::up, "Up"},
    {HostKey::down, "Down"},   {HostKey::left, "Left"},       {HostKey::right, "Right"},
    {HostKey::pageUp, "PgUp"}, {HostKey::pageDown, "PgDn"},   {HostKey::home, "Home"},
    {HostKey::end, "End"},     {HostKey::insert, "Ins"},      {HostKey::del, "Del"},
    {HostKey::f1, "F1"},       {HostKey::f2, "F2"},           {HostKey::f3, "F3"},
    {HostKey::f4, "F4"},       {HostKey::f5, "F5"},           {HostKey::f6, "F6"},
    {HostKey::f7, "F7"},       {HostKey::f8, "F8"},           {HostKey::f9, "F9"},
    {HostKey::f10, "F10"},     {HostKey::f11, "F11"},         {HostKey::f12, "F12"},
    {HostKey::space, "Space"},
}};

// The numeric keypad: its own scan code and digit with Num Lock, else the cursor key printed on it.
struct KeypadKey {
    HostKey key;
    std::uint8_t scan;
    char digit;
    std::string_view cursorKey;  // empty: nothing without Num Lock
};
constexpr std::array<KeypadKey, 11> kKeypad = {{
    {HostKey::keypad7, 0x47, '7', "Home"}, {HostKey::keypad8, 0x48, '8', "Up"},
    {HostKey::keypad9, 0x49, '9', "PgUp"}, {HostKey::keypad4, 0x4B, '4', "Left"},
    {HostKey::keypad5, 0x4C, '5', ""},     {HostKey::keypad6, 0x4D, '6', "Right"},
    {HostKey::keypad1, 0x4F, '1', "End"},  {HostKey::keypad2, 0x50, '2', "Down"},
    {HostKey::keypad3, 0x51, '3', "PgDn"}, {HostKey::keypad0, 0x52, '0', "Ins"},
    {HostKey::keypadPeriod, 0x53, '.', "Del"},
}};
// Keypad operators, the same with or without Num Lock.
constexpr std::array<std::pair<HostKey, KeyStroke>, 4> kKeypadOperators = {{
    {HostKey::keypadDivide, {0x35, '/'}},
    {HostKey::keypadMultiply, {0x37, '*'}},
    {HostKey::keypadMinus, {0x4A, '-'}},
    {HostKey::keypadPlus, {0x4E, '+'}},
}};
// Ctrl with a key that is not a letter: the control characters the BIOS gives for them.
constexpr std::array<std::pair<char, KeyStroke>, 6> kCtrlPunctuation = {{
    {'[', {0x1A, 0x1B}},
    {'\\', {0x2B, 0x1C}},
    {']', {0x1B, 0x1D}},
    {'-', {0x0C, 0x1F}},
    {'2', {0x03, 0x00}},
    {'6', {0x07, 0x1E}},
}};

KeyAction strokeAction(const std::optional<KeyStroke>& stroke) {
    KeyAction action;
    if (!stroke) return action;
    action.kind = stroke->isBreak ? KeyAction::Kind::ctrlBreak : KeyAction::Kind::stroke;
    action.stroke = *stroke;
    return action;
}

KeyAction commandAction(HostCommand command) {
    KeyAction action;
    action.kind = KeyAction::Kind::command;
    action.command = command;
    return action;
}

std::string withModifier(std::string_view name, bool alt, bool ctrl, bool shift) {
    const char* prefix = alt ? "Alt+" : ctrl ? "Ctrl+" : shift ? "Shift+" : "";
    return std::string(prefix) + std::string(name);
}

}  // namespace

KeyAction translateKeyPress(const HostKeyPress& press) {
    const HostKey key = press.key;
    const bool alt = press.modifiers.alt;
    const bool ctrl = press.modifiers.ctrl;
    const bool shift = press.modifiers.shift();
    const bool anyModifier = alt || ctrl || shift;

    if (!anyModifier && key == kFullscreenKey) return commandAction(HostCommand::toggleFullscreen);
    if (!anyModifier && key == kScalingKey) return commandAction(HostCommand::toggleScaling);
    if (key == kScreenshotKey && !alt && !ctrl) {
        return commandAction(shift ? HostCommand::aspectScreenshot : HostCommand::screenshot);
    }
    if (key == HostKey::pause) {
        // Ctrl+Pause is the Break key; Pause alone would halt the PC until the next key.
        if (ctrl) return strokeAction(keyFromName("Ctrl+Break"));
        return {};
    }

    for (const auto& [code, name] : kNamedKeys) {
        if (code != key) continue;
        // Space without Ctrl or Alt is a character like any other.
        if (key == HostKey::space && !alt && !ctrl) return {KeyAction::Kind::textFollows, {}, {}};
        return strokeAction(keyFromName(withModifier(name, alt, ctrl, shift)));
    }

    for (const auto& pad : kKeypad) {
        if (pad.key != key) continue;
        if (alt || ctrl) return {};  // Alt+digits on the keypad compose characters: not modelled
        // Shift inverts Num Lock on the keypad, as on a PC.
        const bool digits = press.modifiers.numLock != shift;
        if (digits) {
            return strokeAction(KeyStroke{pad.scan, static_cast<std::uint8_t>(pad.digit)});
        }
        if (pad.cursorKey.empty()) return {};
        return strokeAction(keyFromName(pad.cursorKey));
    }
    for (const auto& [code, stroke] : kKeypadOperators) {
        if (code != key) continue;
        if (alt || ctrl) return {};
        return strokeAction(stroke);
    }

    // Other keys with a character on them, named by that character in the host's layout; keys of
    // other layouts carry characters beyond ASCII.
    if (key != HostKey::character || press.character < 0x20 || press.character == 0x7F) return {};
    if (alt || ctrl) {
        if (press.character >= 0x80) return {};
        char character = static_cast<char>(press.character);
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        if (alt) return strokeAction(keyWithModifier(character, Modifier::alt));
        if (character >= 'a' && character <= 'z') {
            return strokeAction(keyWithModifier(character, Modifier::ctrl));
        }
        for (const auto& [printed, stroke] : kCtrlPunctuation) {
            if (printed == character) return strokeAction(stroke);
        }
        return {};
    }
    return {KeyAction::Kind::textFollows, {}, {}};
}

std::vector<KeyStroke> translateText(std::string_view utf8) {
    std::vector<KeyStroke> strokes;
    while (!utf8.empty()) {
        const auto ch = cp437::decodeUtf8(utf8);
        if (!ch) {
            utf8.remove_prefix(1);
            continue;
        }
        if (*ch < 0x20 || *ch == 0x7F) continue;  // control characters come as key presses
        const auto code = cp437::fromUnicode(*ch);
        if (!code) continue;
        if (auto stroke = keyForCharacter(static_cast<char>(*code))) strokes.push_back(*stroke);
    }
    return strokes;
}

std::uint8_t biosShiftFlags(const HostModifiers& modifiers, std::uint8_t previous) {
    std::uint8_t flags = previous & (kScrollLock | kInsertOn);
    if (modifiers.rightShift) flags |= kShiftRight;
    if (modifiers.leftShift) flags |= kShiftLeft;
    if (modifiers.ctrl) flags |= kShiftCtrl;
    if (modifiers.alt) flags |= kShiftAlt;
    if (modifiers.numLock) flags |= kNumLock;
    if (modifiers.capsLock) flags |= kCapsLock;
    return flags;
}

}  // namespace qx2
