#include "frontends/window/window_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "common/cp437.h"

namespace qx2 {
namespace {

constexpr std::uint8_t kScrollLock = 0x10;
constexpr std::uint8_t kNumLock = 0x20;
constexpr std::uint8_t kCapsLock = 0x40;
constexpr std::uint8_t kInsertOn = 0x80;

// Keys with a name in the shared keystroke table.
constexpr std::array<std::pair<SDL_Keycode, std::string_view>, 28> kNamedKeys = {{
    {SDLK_RETURN, "Enter"}, {SDLK_KP_ENTER, "Enter"}, {SDLK_ESCAPE, "Esc"},
    {SDLK_TAB, "Tab"},      {SDLK_BACKSPACE, "Backspace"}, {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},    {SDLK_LEFT, "Left"},       {SDLK_RIGHT, "Right"},
    {SDLK_PAGEUP, "PgUp"},  {SDLK_PAGEDOWN, "PgDn"},   {SDLK_HOME, "Home"},
    {SDLK_END, "End"},      {SDLK_INSERT, "Ins"},      {SDLK_DELETE, "Del"},
    {SDLK_F1, "F1"},        {SDLK_F2, "F2"},           {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},        {SDLK_F5, "F5"},           {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},        {SDLK_F8, "F8"},           {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},      {SDLK_F11, "F11"},         {SDLK_F12, "F12"},
    {SDLK_SPACE, "Space"},
}};

// The numeric keypad: its own scan code and digit with Num Lock, else the cursor key printed on it.
struct KeypadKey {
    SDL_Keycode key;
    std::uint8_t scan;
    char digit;
    std::string_view cursorKey;  // empty: nothing without Num Lock
};
constexpr std::array<KeypadKey, 11> kKeypad = {{
    {SDLK_KP_7, 0x47, '7', "Home"}, {SDLK_KP_8, 0x48, '8', "Up"},   {SDLK_KP_9, 0x49, '9', "PgUp"},
    {SDLK_KP_4, 0x4B, '4', "Left"}, {SDLK_KP_5, 0x4C, '5', ""},     {SDLK_KP_6, 0x4D, '6', "Right"},
    {SDLK_KP_1, 0x4F, '1', "End"},  {SDLK_KP_2, 0x50, '2', "Down"}, {SDLK_KP_3, 0x51, '3', "PgDn"},
    {SDLK_KP_0, 0x52, '0', "Ins"},  {SDLK_KP_PERIOD, 0x53, '.', "Del"},
}};
// Keypad operators, the same with or without Num Lock.
constexpr std::array<std::pair<SDL_Keycode, KeyStroke>, 4> kKeypadOperators = {{
    {SDLK_KP_DIVIDE, {0x35, '/'}},
    {SDLK_KP_MULTIPLY, {0x37, '*'}},
    {SDLK_KP_MINUS, {0x4A, '-'}},
    {SDLK_KP_PLUS, {0x4E, '+'}},
}};
// Ctrl with a key that is not a letter: the control characters the BIOS gives for them.
constexpr std::array<std::pair<SDL_Keycode, KeyStroke>, 6> kCtrlPunctuation = {{
    {SDLK_LEFTBRACKET, {0x1A, 0x1B}},
    {SDLK_BACKSLASH, {0x2B, 0x1C}},
    {SDLK_RIGHTBRACKET, {0x1B, 0x1D}},
    {SDLK_MINUS, {0x0C, 0x1F}},
    {SDLK_2, {0x03, 0x00}},
    {SDLK_6, {0x07, 0x1E}},
}};

KeyAction strokeAction(const std::optional<KeyStroke>& stroke) {
    KeyAction action;
    if (!stroke) return action;
    action.kind = stroke->isBreak ? KeyAction::Kind::ctrlBreak : KeyAction::Kind::stroke;
    action.stroke = *stroke;
    return action;
}

std::string withModifier(std::string_view name, bool alt, bool ctrl, bool shift) {
    const char* prefix = alt ? "Alt+" : ctrl ? "Ctrl+" : shift ? "Shift+" : "";
    return std::string(prefix) + std::string(name);
}

}  // namespace

KeyAction translateKeyPress(SDL_Keycode key, std::uint16_t modifiers) {
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool anyModifier = alt || ctrl || shift;

    if (!anyModifier && (key == kFullscreenKey || key == kScalingKey)) {
        KeyAction action;
        action.kind = KeyAction::Kind::command;
        action.command = key == kFullscreenKey ? WindowCommand::toggleFullscreen
                                               : WindowCommand::toggleScaling;
        return action;
    }
    if (key == kScreenshotKey && !alt && !ctrl) {
        KeyAction action;
        action.kind = KeyAction::Kind::command;
        action.command = shift ? WindowCommand::aspectScreenshot : WindowCommand::screenshot;
        return action;
    }
    if (key == SDLK_PAUSE) {
        // Ctrl+Pause is the Break key; Pause alone would halt the PC until the next key.
        if (ctrl) return strokeAction(keyFromName("Ctrl+Break"));
        return {};
    }

    for (const auto& [code, name] : kNamedKeys) {
        if (code != key) continue;
        // Space without Ctrl or Alt is a character like any other.
        if (key == SDLK_SPACE && !alt && !ctrl) return {KeyAction::Kind::textFollows, {}, {}};
        return strokeAction(keyFromName(withModifier(name, alt, ctrl, shift)));
    }

    for (const auto& pad : kKeypad) {
        if (pad.key != key) continue;
        if (alt || ctrl) return {};  // Alt+digits on the keypad compose characters: not modelled
        // Shift inverts Num Lock on the keypad, as on a PC.
        const bool digits = ((modifiers & KMOD_NUM) != 0) != shift;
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

    // Other keys with a character on them: SDL names them by that character (in the host's
    // layout); keys of other layouts carry characters beyond ASCII.
    const bool printable = (key & SDLK_SCANCODE_MASK) == 0 && key >= SDLK_SPACE && key != SDLK_DELETE;
    if (!printable) return {};
    if ((alt || ctrl) && key >= 0x80) return {};
    const char character = static_cast<char>(key);
    if (alt) return strokeAction(keyWithModifier(character, Modifier::alt));
    if (ctrl) {
        if (character >= 'a' && character <= 'z') {
            return strokeAction(keyWithModifier(character, Modifier::ctrl));
        }
        for (const auto& [code, stroke] : kCtrlPunctuation) {
            if (code == key) return strokeAction(stroke);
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

std::uint8_t biosShiftFlags(std::uint16_t modifiers, std::uint8_t previous) {
    std::uint8_t flags = previous & (kScrollLock | kInsertOn);
    if (modifiers & KMOD_RSHIFT) flags |= kShiftRight;
    if (modifiers & KMOD_LSHIFT) flags |= kShiftLeft;
    if (modifiers & KMOD_CTRL) flags |= kShiftCtrl;
    if (modifiers & KMOD_ALT) flags |= kShiftAlt;
    if (modifiers & KMOD_NUM) flags |= kNumLock;
    if (modifiers & KMOD_CAPS) flags |= kCapsLock;
    return flags;
}

}  // namespace qx2
