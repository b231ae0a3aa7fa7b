// PC keystrokes: the BIOS scan code and character a PC keyboard gives for a key, with or without
// Shift, Ctrl or Alt. Shared by every front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qx2 {

struct KeyStroke {
    std::uint8_t scanCode = 0;
    std::uint8_t ascii = 0;
    bool isBreak = false;  // Ctrl+Break: not a keystroke but the break
};

enum class Modifier { none, shift, ctrl, alt };

// A printable character as typed (with Shift where the character needs it).
std::optional<KeyStroke> keyForCharacter(char character);
// A character as typed, in Unicode: printable ASCII on its key, any other character with a code
// page 437 form as typed with Alt and the keypad (scan code 0); nothing for the rest.
std::optional<KeyStroke> keyForUnicode(char32_t character);
// A named key: "Enter", "Esc", "Tab", "Backspace", "Space", "Up", "Down", "Left", "Right",
// "PgUp", "PgDn", "Home", "End", "Ins", "Del", "F1".."F12", or a single character; with an
// optional "Alt+", "Ctrl+" or "Shift+" prefix ("Alt+A", "Ctrl+C", "Ctrl+Break").
std::optional<KeyStroke> keyFromName(std::string_view name);
// A letter or digit with a modifier (Alt+letter gives scan code, character 0).
std::optional<KeyStroke> keyWithModifier(char key, Modifier modifier);

// The BIOS shift-state bits at 0040:0017.
inline constexpr std::uint8_t kShiftRight = 0x01;
inline constexpr std::uint8_t kShiftLeft = 0x02;
inline constexpr std::uint8_t kShiftCtrl = 0x04;
inline constexpr std::uint8_t kShiftAlt = 0x08;

}  // namespace qx2
