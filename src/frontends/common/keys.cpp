/*
 * Turns characters and key names into the scan code and character pair that a PC's BIOS reports.
 * Two constant tables hold the facts: one row per key of the main block, and one row per named key
 * with a ready-made stroke for each modifier. keyFromName strips a prefix, tries the named keys,
 * then hands a single character to keyForCharacter or keyWithModifier, while keyForUnicode sends
 * ASCII to keyForCharacter and looks the rest up in code page 437. Nothing here keeps state, and
 * input that has no key comes back as an empty optional.
 */
#include "frontends/common/keys.h"

#include <array>
#include <cctype>
#include <string>

#include "common/cp437.h"

namespace qx2 {
namespace {

// Scan codes of the main block, by the unshifted character on the key.
struct KeyCap {
    char plain;
    char shifted;
    std::uint8_t scan;
};
// The 47 caps hold the 94 printable ASCII characters other than space, each once, so a lookup has
// at most one match. Letters stand in lower case as the plain form, which keyWithModifier relies
// on.
constexpr std::array<KeyCap, 47> kKeyCaps = {{
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},
}};

// One stroke for each value of Modifier, so a combination of two modifiers has no form here.
struct NamedKey {
    std::string_view name;
    KeyStroke plain, shift, ctrl, alt;
};
// Plain, Shift, Ctrl and Alt forms, as the BIOS delivers them (0 scan code: no such key).
const std::array<NamedKey, 27> kNamedKeys = {{
    {"Enter", {0x1C, 0x0D}, {0x1C, 0x0D}, {0x1C, 0x0A}, {0x1C, 0x00}},
    {"Esc", {0x01, 0x1B}, {0x01, 0x1B}, {0x01, 0x1B}, {0x01, 0x00}},
    {"Tab", {0x0F, 0x09}, {0x0F, 0x00}, {0x94, 0x00}, {0xA5, 0x00}},
    {"Backspace", {0x0E, 0x08}, {0x0E, 0x08}, {0x0E, 0x7F}, {0x0E, 0x00}},
    {"Space", {0x39, 0x20}, {0x39, 0x20}, {0x39, 0x20}, {0x39, 0x20}},
    {"Up", {0x48, 0}, {0x48, 0}, {0x8D, 0}, {0x98, 0}},
    {"Down", {0x50, 0}, {0x50, 0}, {0x91, 0}, {0xA0, 0}},
    {"Left", {0x4B, 0}, {0x4B, 0}, {0x73, 0}, {0x9B, 0}},
    {"Right", {0x4D, 0}, {0x4D, 0}, {0x74, 0}, {0x9D, 0}},
    {"PgUp", {0x49, 0}, {0x49, 0}, {0x84, 0}, {0x99, 0}},
    {"PgDn", {0x51, 0}, {0x51, 0}, {0x76, 0}, {0xA1, 0}},
    {"Home", {0x47, 0}, {0x47, 0}, {0x77, 0}, {0x97, 0}},
    {"End", {0x4F, 0}, {0x4F, 0}, {0x75, 0}, {0x9F, 0}},
    {"Ins", {0x52, 0}, {0x52, 0}, {0x92, 0}, {0xA2, 0}},
    {"Del", {0x53, 0}, {0x53, 0}, {0x93, 0}, {0xA3, 0}},
    {"F1", {0x3B, 0}, {0x54, 0}, {0x5E, 0}, {0x68, 0}},
    {"F2", {0x3C, 0}, {0x55, 0}, {0x5F, 0}, {0x69, 0}},
    {"F3", {0x3D, 0}, {0x56, 0}, {0x60, 0}, {0x6A, 0}},
    {"F4", {0x3E, 0}, {0x57, 0}, {0x61, 0}, {0x6B, 0}},
    {"F5", {0x3F, 0}, {0x58, 0}, {0x62, 0}, {0x6C, 0}},
    {"F6", {0x40, 0}, {0x59, 0}, {0x63, 0}, {0x6D, 0}},
    {"F7", {0x41, 0}, {0x5A, 0}, {0x64, 0}, {0x6E, 0}},
    {"F8", {0x42, 0}, {0x5B, 0}, {0x65, 0}, {0x6F, 0}},
    {"F9", {0x43, 0}, {0x5C, 0}, {0x66, 0}, {0x70, 0}},
    {"F10", {0x44, 0}, {0x5D, 0}, {0x67, 0}, {0x71, 0}},
    {"F11", {0x85, 0}, {0x87, 0}, {0x89, 0}, {0x8B, 0}},
    {"F12", {0x86, 0}, {0x88, 0}, {0x8A, 0}, {0x8C, 0}},
}};

// Finds a cap by either of its characters, case included: 'a' and 'A' give the same row through
// different fields. Space is not in the table and gives null, as do control characters and bytes
// from 80h up. The pointer is into the constant table and stays valid.
const KeyCap* capFor(char c) {
    for (const auto& cap : kKeyCaps) {
        if (cap.plain == c || cap.shifted == c) return &cap;
    }
    return nullptr;
}

// Key names are ASCII: A-Z match a-z, every other byte only itself.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The scan code comes from the cap and the character goes through unchanged, so 'a' gives 1Eh with
// 61h and 'A' gives 1Eh with 41h. Space is answered first because it has no cap.
std::optional<KeyStroke> keyForCharacter(char character) {
    if (character == ' ') return KeyStroke{0x39, 0x20};
    const KeyCap* cap = capFor(character);
    if (!cap) {
        // Where char is signed, bytes from 80h up are negative and would fail the comparison below
        // without this cast.
        const auto byte = static_cast<unsigned char>(character);
        // Characters without a key of their own (code page 437 above 7Fh) come as typed with
        // Alt and the keypad: scan code 0.
        if (byte >= 0x80) return KeyStroke{0x00, byte};
        // Control characters and 7Fh end here.
        return std::nullopt;
    }
    return KeyStroke{cap->scan, static_cast<std::uint8_t>(character)};
}

std::optional<KeyStroke> keyForUnicode(char32_t character) {
    // The range test comes before the cast, so a large code point is never cut down to some ASCII
    // character.
    if (character >= 0x20 && character < 0x7F) return keyForCharacter(static_cast<char>(character));
    // 7Fh fails the test above and is turned away here together with 00h to 1Fh; only characters
    // from 80h up reach the code page lookup.
    if (character < 0x80) return std::nullopt;  // control characters
    if (const auto code = cp437::fromUnicode(character)) return KeyStroke{0x00, *code};
    return std::nullopt;
}

std::optional<KeyStroke> keyWithModifier(char key, Modifier modifier) {
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char. Lower case makes 'C' and 'c' behave alike under Ctrl and Alt.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    const KeyCap* cap = capFor(lower);
    if (!cap) return std::nullopt;
    switch (modifier) {
        case Modifier::none: return KeyStroke{cap->scan, static_cast<std::uint8_t>(key)};
        // The character is the cap's upper one: '1' gives '!', 'a' gives 'A'.
        case Modifier::shift: return KeyStroke{cap->scan, static_cast<std::uint8_t>(cap->shifted)};
        case Modifier::ctrl:
            if (lower >= 'a' && lower <= 'z') {
                // Letters become the control codes 1 to 26: 'c' is 'c' - 'a' + 1 = 3, with scan
                // code 2Eh.
                return KeyStroke{cap->scan, static_cast<std::uint8_t>(lower - 'a' + 1)};
            }
            return std::nullopt;
        case Modifier::alt:
            if (lower >= '1' && lower <= '9') {
                // Under Alt the top row reports codes of its own instead of the cap's scan code.
                // '1' to '9' run from 78h to 80h, so '3' gives 78h + 2 = 7Ah; '0', '-' and '='
                // carry on with 81h to 83h.
                return KeyStroke{static_cast<std::uint8_t>(0x78 + (lower - '1')), 0};
            }
            if (lower == '0') return KeyStroke{0x81, 0};
            if (lower == '-') return KeyStroke{0x82, 0};
            if (lower == '=') return KeyStroke{0x83, 0};
            return KeyStroke{cap->scan, 0};
    }
    return std::nullopt;
}

std::optional<KeyStroke> keyFromName(std::string_view name) {
    Modifier modifier = Modifier::none;
    static constexpr std::pair<std::string_view, Modifier> kPrefixes[] = {
        {"Alt+", Modifier::alt}, {"Ctrl+", Modifier::ctrl}, {"Shift+", Modifier::shift}};
    for (const auto& [prefix, value] : kPrefixes) {
        // The name must be longer than the prefix, so "Alt+" alone is left whole and no empty name
        // results.
        if (name.size() > prefix.size() && equalsIgnoringCase(name.substr(0, prefix.size()), prefix)) {
            modifier = value;
            name.remove_prefix(prefix.size());
            // One prefix at most is removed: "Ctrl+Alt+X" leaves "Alt+X", which matches no key and
            // gives nothing.
            break;
        }
    }
    // Break exists only with Ctrl. Its stroke has scan code and character 0, so a caller has to
    // look at isBreak before using it as a key.
    if (modifier == Modifier::ctrl && equalsIgnoringCase(name, "Break")) {
        KeyStroke stroke;
        stroke.isBreak = true;
        return stroke;
    }
    for (const auto& key : kNamedKeys) {
        // Named keys are tried before single characters; no name in the table is one character
        // long, so the two cannot clash.
        if (!equalsIgnoringCase(key.name, name)) continue;
        switch (modifier) {
            case Modifier::none: return key.plain;
            case Modifier::shift: return key.shift;
            case Modifier::ctrl: return key.ctrl;
            case Modifier::alt: return key.alt;
        }
    }
    if (name.size() == 1) {
        // Without a modifier the character keeps its case, and bytes from 80h up are accepted too;
        // keyWithModifier knows only characters with a cap.
        if (modifier == Modifier::none) return keyForCharacter(name[0]);
        return keyWithModifier(name[0], modifier);
    }
    return std::nullopt;
}

}  // namespace qx2
