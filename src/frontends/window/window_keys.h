// The window's keyboard: SDL key events and text input turned into BIOS keystrokes, the BIOS
// shift state, and the few keys the window keeps for itself.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/common/keys.h"

namespace qx2 {

// Keys the window answers itself instead of passing them on (only without any modifier; with
// Shift, Ctrl or Alt they reach the program as the usual strokes).
inline constexpr SDL_Keycode kFullscreenKey = SDLK_F11;
inline constexpr SDL_Keycode kScalingKey = SDLK_F12;
// A screenshot: alone at the adapter's resolution, with Shift in the monitor's 4:3 shape.
inline constexpr SDL_Keycode kScreenshotKey = SDLK_PRINTSCREEN;

enum class WindowCommand { toggleFullscreen, toggleScaling, screenshot, aspectScreenshot };

struct KeyAction {
    enum class Kind {
        ignore,       // no keystroke on a PC (a lone modifier, Pause, keys the PC lacks)
        stroke,       // `stroke` goes into the keyboard buffer
        ctrlBreak,    // the break
        textFollows,  // a character key: its SDL text event carries the character typed
        command,      // `command` is for the window
    };
    Kind kind = Kind::ignore;
    KeyStroke stroke{};
    WindowCommand command{};
};

// What a key press means. `modifiers` are SDL's KMOD_ bits at the time of the press.
KeyAction translateKeyPress(SDL_Keycode key, std::uint16_t modifiers);

// The keystrokes for text typed with a character key (UTF-8). Characters outside code page 437
// give nothing.
std::vector<KeyStroke> translateText(std::string_view utf8);

// The BIOS shift-state byte (0040:0017) for SDL's modifier state. The bits the host keyboard
// does not report (Scroll Lock, the Insert toggle) are kept from `previous`.
std::uint8_t biosShiftFlags(std::uint16_t modifiers, std::uint8_t previous);

}  // namespace qx2
