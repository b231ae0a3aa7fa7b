#include "frontends/window/window_keys.h"

#include <utility>

namespace qx2 {
namespace {

constexpr std::pair<SDL_Keycode, HostKey> kKeys[] = {
    {SDLK_RETURN, HostKey::enter},        {SDLK_KP_ENTER, HostKey::keypadEnter},
    {SDLK_ESCAPE, HostKey::escape},       {SDLK_TAB, HostKey::tab},
    {SDLK_BACKSPACE, HostKey::backspace}, {SDLK_SPACE, HostKey::space},
    {SDLK_UP, HostKey::up},               {SDLK_DOWN, HostKey::down},
    {SDLK_LEFT, HostKey::left},           {SDLK_RIGHT, HostKey::right},
    {SDLK_PAGEUP, HostKey::pageUp},       {SDLK_PAGEDOWN, HostKey::pageDown},
    {SDLK_HOME, HostKey::home},           {SDLK_END, HostKey::end},
    {SDLK_INSERT, HostKey::insert},       {SDLK_DELETE, HostKey::del},
    {SDLK_F1, HostKey::f1},               {SDLK_F2, HostKey::f2},
    {SDLK_F3, HostKey::f3},               {SDLK_F4, HostKey::f4},
    {SDLK_F5, HostKey::f5},               {SDLK_F6, HostKey::f6},
    {SDLK_F7, HostKey::f7},               {SDLK_F8, HostKey::f8},
    {SDLK_F9, HostKey::f9},               {SDLK_F10, HostKey::f10},
    {SDLK_F11, HostKey::f11},             {SDLK_F12, HostKey::f12},
    {SDLK_PAUSE, HostKey::pause},         {SDLK_PRINTSCREEN, HostKey::printScreen},
    {SDLK_KP_0, HostKey::keypad0},        {SDLK_KP_1, HostKey::keypad1},
    {SDLK_KP_2, HostKey::keypad2},        {SDLK_KP_3, HostKey::keypad3},
    {SDLK_KP_4, HostKey::keypad4},        {SDLK_KP_5, HostKey::keypad5},
    {SDLK_KP_6, HostKey::keypad6},        {SDLK_KP_7, HostKey::keypad7},
    {SDLK_KP_8, HostKey::keypad8},        {SDLK_KP_9, HostKey::keypad9},
    {SDLK_KP_PERIOD, HostKey::keypadPeriod}, {SDLK_KP_DIVIDE, HostKey::keypadDivide},
    {SDLK_KP_MULTIPLY, HostKey::keypadMultiply}, {SDLK_KP_MINUS, HostKey::keypadMinus},
    {SDLK_KP_PLUS, HostKey::keypadPlus},
};

}  // namespace

HostModifiers hostModifiers(std::uint16_t modifiers) {
    HostModifiers result;
    result.leftShift = (modifiers & KMOD_LSHIFT) != 0;
    result.rightShift = (modifiers & KMOD_RSHIFT) != 0;
    result.ctrl = (modifiers & KMOD_CTRL) != 0;
    result.alt = (modifiers & KMOD_ALT) != 0;
    result.numLock = (modifiers & KMOD_NUM) != 0;
    result.capsLock = (modifiers & KMOD_CAPS) != 0;
    return result;
}

HostKeyPress hostKeyPress(SDL_Keycode key, std::uint16_t modifiers) {
    HostKeyPress press;
    press.modifiers = hostModifiers(modifiers);
    for (const auto& [code, hostKey] : kKeys) {
        if (code == key) {
            press.key = hostKey;
            return press;
        }
    }
    // SDL names other keys by the character on them in the host's layout.
    if ((key & SDLK_SCANCODE_MASK) == 0 && key > SDLK_SPACE) {
        press.key = HostKey::character;
        press.character = static_cast<char32_t>(key);
    }
    return press;
}

}  // namespace qx2
