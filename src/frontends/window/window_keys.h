// The window's keyboard: SDL's key events named as host keys, so that the shared translation
// turns them into BIOS keystrokes and shift state.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

#include "frontends/common/host_keys.h"

namespace qx2 {

using WindowCommand = HostCommand;

// The host key SDL's key code stands for, with SDL's KMOD_ bits as the modifiers.
HostKeyPress hostKeyPress(SDL_Keycode key, std::uint16_t modifiers);
HostModifiers hostModifiers(std::uint16_t modifiers);

// What a key press means. `modifiers` are SDL's KMOD_ bits at the time of the press.
inline KeyAction translateKeyPress(SDL_Keycode key, std::uint16_t modifiers) {
    return translateKeyPress(hostKeyPress(key, modifiers));
}

// The BIOS shift-state byte for SDL's modifier state (see the shared biosShiftFlags).
inline std::uint8_t biosShiftFlags(std::uint16_t modifiers, std::uint8_t previous) {
    return biosShiftFlags(hostModifiers(modifiers), previous);
}

}  // namespace qx2
