/*
 * Checks how host keyboard input becomes BIOS keystrokes, window commands and shift flags. A key
 * press goes through translateKeyPress, which either answers at once with a stroke, a break or a
 * command, ignores the key, or reports that text will follow. That text then goes through
 * translateText, so a plain letter yields its stroke there and not at the press. Both paths are
 * compared as 16-bit words built by wordOf, while biosShiftFlags is tested on its own from host
 * modifiers and the previous flags.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontends/window/window_keys.h"

namespace qx2 {
namespace {

using Kind = KeyAction::Kind;

// One key press and its expected outcome. The word is compared only when the kind is stroke, so
// rows of other kinds leave it at zero.
struct PressCase {
    const char* what;
    SDL_Keycode key;
    std::uint16_t modifiers;
    Kind kind;
    std::uint16_t word = 0;  // scan code << 8 | character, for strokes
};

// Packs a stroke into the form the tables use: scan code 0x1E with character 0x61 gives 0x1E61.
// The shift is done in int, hence the cast back to 16 bits.
std::uint16_t wordOf(const KeyStroke& stroke) {
    return static_cast<std::uint16_t>(stroke.scanCode << 8 | stroke.ascii);
}

TEST(WindowKeys, KeyPressesGiveTheBiosStrokes) {
    // A low byte of zero means the stroke carries no character, as in Alt+A (0x1E00) or Up
    // (0x4800). Ctrl with a letter gives the letter's place in the alphabet: C is 0x03, Z is 0x1A.
    // Function keys change scan code with the modifier, F1 going from 0x3B to 0x54 with Shift.
    // Keypad digits keep one scan code and gain a character only while Num Lock counts: 0x4838
    // against 0x4800 for the 8.
    const PressCase cases[] = {
        {"letter waits for its text", SDLK_a, KMOD_NONE, Kind::textFollows},
        {"shifted letter waits for its text", SDLK_a, KMOD_LSHIFT, Kind::textFollows},
        {"letter of another layout waits for its text", 0xE9, KMOD_NONE, Kind::textFollows},
        {"space waits for its text", SDLK_SPACE, KMOD_NONE, Kind::textFollows},
        {"Alt+A", SDLK_a, KMOD_LALT, Kind::stroke, 0x1E00},
        {"right Alt+X", SDLK_x, KMOD_RALT, Kind::stroke, 0x2D00},
        {"Alt+Shift+Q is Alt+Q", SDLK_q, KMOD_LALT | KMOD_LSHIFT, Kind::stroke, 0x1000},
        {"Alt+1", SDLK_1, KMOD_LALT, Kind::stroke, 0x7800},
        {"Alt+0", SDLK_0, KMOD_LALT, Kind::stroke, 0x8100},
        {"Alt+Space", SDLK_SPACE, KMOD_LALT, Kind::stroke, 0x3920},
        {"Ctrl+C is the keystroke, not the break", SDLK_c, KMOD_LCTRL, Kind::stroke, 0x2E03},
        {"Ctrl+Z", SDLK_z, KMOD_RCTRL, Kind::stroke, 0x2C1A},
        {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, Kind::stroke, 0x1A1B},
        {"Ctrl+1 is no key", SDLK_1, KMOD_LCTRL, Kind::ignore},
        {"Ctrl+Pause is the break", SDLK_PAUSE, KMOD_LCTRL, Kind::ctrlBreak},
        {"Pause alone", SDLK_PAUSE, KMOD_NONE, Kind::ignore},
        {"Enter", SDLK_RETURN, KMOD_NONE, Kind::stroke, 0x1C0D},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, Kind::stroke, 0x1C0D},
        {"Alt+Enter reaches the program", SDLK_RETURN, KMOD_LALT, Kind::stroke, 0x1C00},
        {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, Kind::stroke, 0x1C0A},
        {"Esc", SDLK_ESCAPE, KMOD_NONE, Kind::stroke, 0x011B},
        {"Tab", SDLK_TAB, KMOD_NONE, Kind::stroke, 0x0F09},
        {"Shift+Tab", SDLK_TAB, KMOD_RSHIFT, Kind::stroke, 0x0F00},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Kind::stroke, 0x0E08},
        {"Up", SDLK_UP, KMOD_NONE, Kind::stroke, 0x4800},
        {"Down", SDLK_DOWN, KMOD_NONE, Kind::stroke, 0x5000},
        {"Left", SDLK_LEFT, KMOD_NONE, Kind::stroke, 0x4B00},
        {"Right", SDLK_RIGHT, KMOD_NONE, Kind::stroke, 0x4D00},
        {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, Kind::stroke, 0x7300},
        {"PgUp", SDLK_PAGEUP, KMOD_NONE, Kind::stroke, 0x4900},
        {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, Kind::stroke, 0x5100},
        {"Home", SDLK_HOME, KMOD_NONE, Kind::stroke, 0x4700},
        {"End", SDLK_END, KMOD_NONE, Kind::stroke, 0x4F00},
        {"Ins", SDLK_INSERT, KMOD_NONE, Kind::stroke, 0x5200},
        {"Del", SDLK_DELETE, KMOD_NONE, Kind::stroke, 0x5300},
        {"F1", SDLK_F1, KMOD_NONE, Kind::stroke, 0x3B00},
        {"F2", SDLK_F2, KMOD_NONE, Kind::stroke, 0x3C00},
        {"F10", SDLK_F10, KMOD_NONE, Kind::stroke, 0x4400},
        {"Shift+F1", SDLK_F1, KMOD_LSHIFT, Kind::stroke, 0x5400},
        {"Alt+F2", SDLK_F2, KMOD_LALT, Kind::stroke, 0x6900},
        {"Shift+F11 reaches the program", SDLK_F11, KMOD_LSHIFT, Kind::stroke, 0x8700},
        {"Ctrl+F12 reaches the program", SDLK_F12, KMOD_LCTRL, Kind::stroke, 0x8A00},
        {"Alt+F11 reaches the program", SDLK_F11, KMOD_LALT, Kind::stroke, 0x8B00},
        {"keypad 8 with Num Lock", SDLK_KP_8, KMOD_NUM, Kind::stroke, 0x4838},
        {"keypad 8 without Num Lock", SDLK_KP_8, KMOD_NONE, Kind::stroke, 0x4800},
        {"Shift turns Num Lock round", SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, Kind::stroke, 0x4800},
        {"keypad 0 without Num Lock", SDLK_KP_0, KMOD_NONE, Kind::stroke, 0x5200},
        {"keypad point with Num Lock", SDLK_KP_PERIOD, KMOD_NUM, Kind::stroke, 0x532E},
        {"keypad 5 without Num Lock", SDLK_KP_5, KMOD_NONE, Kind::ignore},
        {"keypad plus", SDLK_KP_PLUS, KMOD_NONE, Kind::stroke, 0x4E2B},
        {"a lone Shift", SDLK_LSHIFT, KMOD_LSHIFT, Kind::ignore},
        {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, Kind::ignore},
        {"Alt with a letter of another layout", 0xE9, KMOD_LALT, Kind::ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyAction action = translateKeyPress(c.key, c.modifiers);
        // The kind decides which other member of the action matters, so a wrong kind ends the test
        // before a stroke is compared.
        ASSERT_EQ(action.kind, c.kind);
        if (c.kind == Kind::stroke) {
            EXPECT_EQ(wordOf(action.stroke), c.word);
        }
    }
}

// Only the bare keys are commands. The table of presses above expects strokes from the same keys
// with Shift, Ctrl or Alt, so a change here must leave those combinations to the program.
TEST(WindowKeys, F11AndF12AloneAreTheWindowsOwn) {
    const KeyAction fullscreen = translateKeyPress(SDLK_F11, KMOD_NONE);
    ASSERT_EQ(fullscreen.kind, Kind::command);
    EXPECT_EQ(fullscreen.command, WindowCommand::toggleFullscreen);
    const KeyAction scaling = translateKeyPress(SDLK_F12, KMOD_NUM);  // a lock is no modifier
    ASSERT_EQ(scaling.kind, Kind::command);
    EXPECT_EQ(scaling.command, WindowCommand::toggleScaling);
}

// Shift selects the other screenshot command, Ctrl or Alt makes the key do nothing, and a lock
// such as Caps Lock has no effect on the choice.
TEST(WindowKeys, PrintScreenTakesScreenshots) {
    const struct {
        const char* what;
        std::uint16_t modifiers;
        Kind kind;
        // Ignored rows fill this with an empty initializer, which is never compared.
        WindowCommand command;
    } cases[] = {
        {"alone", KMOD_NONE, Kind::command, WindowCommand::screenshot},
        {"with a lock", KMOD_CAPS, Kind::command, WindowCommand::screenshot},
        {"with Shift", KMOD_RSHIFT, Kind::command, WindowCommand::aspectScreenshot},
        {"with Ctrl", KMOD_LCTRL, Kind::ignore, {}},
        {"with Alt", KMOD_LALT, Kind::ignore, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyAction action = translateKeyPress(SDLK_PRINTSCREEN, c.modifiers);
        ASSERT_EQ(action.kind, c.kind);
        if (c.kind == Kind::command) {
            EXPECT_EQ(action.command, c.command);
        }
    }
}

// Text arrives as UTF-8 and each character, not each byte, gives at most one stroke: the two bytes
// of e acute become the single word 0x0082, with scan code zero. The scan code names the key that
// types the character, so "!" has 0x02 from the 1 key and "a" and "A" share 0x1E. Characters that
// cannot be expressed, and 0x7F, give no stroke at all.
TEST(WindowKeys, TextGivesCharactersWithTheirKeys) {
    const struct {
        const char* text;
        std::vector<std::uint16_t> words;
    } cases[] = {
        {"a", {0x1E61}},
        {"A", {0x1E41}},
        {"!", {0x0221}},
        {" ", {0x3920}},
        {"ab", {0x1E61, 0x3062}},
        {"\xC3\xA9", {0x0082}},      // e acute: code page 437's 82h, typed on the keypad
        {"\xE2\x82\xAC", {}},        // the euro sign has no code in code page 437
        {"\x7F", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::uint16_t> words;
        for (const KeyStroke& stroke : translateText(c.text)) words.push_back(wordOf(stroke));
        // Comparing whole lists also checks the order and number of strokes, and makes an empty
        // list mean that nothing may come out.
        EXPECT_EQ(words, c.words);
    }
}

// The result merges two sources: bits 0x90 survive from the previous flags, the rest follow the
// host. Right Shift (0x01) with Ctrl (0x04) gives 0x05, and Num Lock (0x20) with Caps Lock (0x40)
// gives 0x60.
TEST(WindowKeys, ShiftStateFollowsTheHostModifiers) {
    const struct {
        std::uint16_t modifiers;
        std::uint8_t previous;
        std::uint8_t expected;
    } cases[] = {
        {KMOD_NONE, 0x00, 0x00},
        {KMOD_LSHIFT, 0x00, 0x02},
        {KMOD_RSHIFT | KMOD_LCTRL, 0x00, 0x05},
        {KMOD_RALT, 0x00, 0x08},
        {KMOD_CAPS | KMOD_NUM, 0x00, 0x60},
        {KMOD_NONE, 0x0F, 0x00},   // released modifiers clear
        {KMOD_NONE, 0x90, 0x90},   // Scroll Lock and the Insert toggle stay as the BIOS had them
        {KMOD_LSHIFT, 0x60, 0x02}, // locks come from the host, not from before
    };
    for (const auto& c : cases) {
        // Without the cast to int the byte would be printed as a character.
        SCOPED_TRACE(testing::Message() << "modifiers " << c.modifiers << " previous " << int(c.previous));
        EXPECT_EQ(biosShiftFlags(c.modifiers, c.previous), c.expected);
    }
}

}  // namespace
}  // namespace qx2
