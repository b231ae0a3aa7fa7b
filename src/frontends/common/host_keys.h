// A host keyboard's keys turned into BIOS keystrokes and shift state, for the front ends that
// read a desktop keyboard (the window, the page). Each front end names the key its toolkit
// reported as a HostKey; what that key means to the PC is decided here, once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/common/keys.h"

namespace qx2 {

// The keys with a meaning of their own. `character` is any key with a character printed on it;
// the character (unshifted, in the host's layout) comes with it.
enum class HostKey {
    other,  // a key the PC lacks
    character,
    enter, keypadEnter, escape, tab, backspace, space,
    up, down, left, right, pageUp, pageDown, home, end, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    pause, printScreen,
    keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9,
    keypadPeriod, keypadDivide, keypadMultiply, keypadMinus, keypadPlus,
};

struct HostModifiers {
    bool leftShift = false, rightShift = false, ctrl = false, alt = false;
    bool numLock = false, capsLock = false;
    bool shift() const { return leftShift || rightShift; }
};

struct HostKeyPress {
    HostKey key = HostKey::other;
    char32_t character = 0;  // for HostKey::character
    HostModifiers modifiers;
};

// Keys the front end answers itself instead of passing them on (only without any modifier; with
// Shift, Ctrl or Alt they reach the program as the usual strokes).
inline constexpr HostKey kFullscreenKey = HostKey::f11;
inline constexpr HostKey kScalingKey = HostKey::f12;
// A screenshot: alone at the adapter's resolution, with Shift in the monitor's 4:3 shape.
inline constexpr HostKey kScreenshotKey = HostKey::printScreen;

enum class HostCommand { toggleFullscreen, toggleScaling, screenshot, aspectScreenshot };

struct KeyAction {
    enum class Kind {
        ignore,       // no keystroke on a PC (a lone modifier, Pause, keys the PC lacks)
        stroke,       // `stroke` goes into the keyboard buffer
        ctrlBreak,    // the break
        textFollows,  // a character key: the text the host reports for it carries the character
        command,      // `command` is for the front end
    };
    Kind kind = Kind::ignore;
    KeyStroke stroke{};
    HostCommand command{};
};

// What a key press means.
KeyAction translateKeyPress(const HostKeyPress& press);

// The keystrokes for text typed with a character key (UTF-8). Characters outside code page 437
// give nothing.
std::vector<KeyStroke> translateText(std::string_view utf8);

// The BIOS shift-state byte (0040:0017) for the host's modifier state. The bits the host
// keyboard does not report (Scroll Lock, the Insert toggle) are kept from `previous`.
std::uint8_t biosShiftFlags(const HostModifiers& modifiers, std::uint8_t previous);

// The Insert toggle bit of the shift state, which each press of Ins flips.
inline constexpr std::uint8_t kInsertOn = 0x80;

}  // namespace qx2
