// The browser's keyboard events named as host keys: a KeyboardEvent's `code` (the key's place,
// "KeyA", "Numpad7", "F1") and `key` (what it gives in the user's layout, "a", "A", "Home").
#pragma once

#include <string_view>

#include "frontends/common/host_keys.h"

namespace qx2 {

HostKeyPress domKeyPress(std::string_view code, std::string_view key,
                         const HostModifiers& modifiers);

// Whether `code` is a modifier or lock key, which changes the shift state and types nothing.
bool domModifierKey(std::string_view code);

// The page's modifier bits, as the page script packs them.
inline constexpr int kDomLeftShift = 1, kDomRightShift = 2, kDomCtrl = 4, kDomAlt = 8,
                     kDomNumLock = 16, kDomCapsLock = 32;
HostModifiers domModifiers(int bits);

}  // namespace qx2
