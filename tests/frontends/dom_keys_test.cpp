/*
 * Checks what a browser's key press turns into: a PC keystroke, a command to the host, a break, a
 * wait for text, or nothing. The page's modifier bits go through domModifiers, domKeyPress joins
 * them to the event's code and key, and translateKeyPress returns a KeyAction. The action's kind
 * decides which of its other fields the tests read. Further tests take the modifier helpers by
 * themselves. No state is shared, so the tests may run in any order.
 */
#include <gtest/gtest.h>

#include "frontends/web/dom_keys.h"

namespace qx2 {
namespace {

using Kind = KeyAction::Kind;

// One row of the table below. The word is compared only when kind is stroke, so the other rows
// leave it 0.
struct DomCase {
    const char* what;
    const char* code;
    const char* key;
    int modifiers;  // the page script's bits
    Kind kind;
    std::uint16_t word = 0;  // scan code << 8 | character, for strokes
};

// The shift works on int, hence the cast back to 16 bits. Ctrl+C has scan code 2Eh and character
// 03h, which gives 2E03h.
std::uint16_t wordOf(const KeyStroke& stroke) {
    return static_cast<std::uint16_t>(stroke.scanCode << 8 | stroke.ascii);
}

// A KeyboardEvent's code and key, as browsers on different layouts and systems give them.
TEST(DomKeys, BrowserKeyEventsGiveTheBiosStrokes) {
    // Plain characters wait for their text because the layout decides them. With Alt the place of
    // the key counts and the character is 0, so "å" on KeyA is still 1E00h. The keypad's 7 keeps
    // scan code 47h either way, and Num Lock only adds the character 37h.
    const DomCase cases[] = {
        {"a letter waits for its text", "KeyA", "a", 0, Kind::textFollows},
        {"a shifted digit waits for its text", "Digit1", "!", kDomLeftShift, Kind::textFollows},
        {"a letter of another layout waits for its text", "Semicolon", "é", 0, Kind::textFollows},
        {"Alt+A", "KeyA", "a", kDomAlt, Kind::stroke, 0x1E00},
        {"Alt+A where Option makes it a", "KeyA", "å", kDomAlt, Kind::stroke, 0x1E00},
        {"Alt+1 where Option makes it ¡", "Digit1", "¡", kDomAlt, Kind::stroke, 0x7800},
        {"Alt+Shift+Q is Alt+Q", "KeyQ", "Q", kDomAlt | kDomRightShift, Kind::stroke, 0x1000},
        {"Ctrl+C as a control character is the keystroke", "KeyC", "\x03", kDomCtrl, Kind::stroke,
         0x2E03},
        {"Ctrl+C", "KeyC", "c", kDomCtrl, Kind::stroke, 0x2E03},
        {"Ctrl+- by its place", "Minus", "Unidentified", kDomCtrl, Kind::stroke, 0x0C1F},
        {"Ctrl+Pause is the break", "Pause", "Pause", kDomCtrl, Kind::ctrlBreak},
        {"F1", "F1", "F1", 0, Kind::stroke, 0x3B00},
        {"F2", "F2", "F2", 0, Kind::stroke, 0x3C00},
        {"Shift+F11 reaches the program", "F11", "F11", kDomLeftShift, Kind::stroke, 0x8700},
        {"Enter", "Enter", "Enter", 0, Kind::stroke, 0x1C0D},
        {"keypad Enter", "NumpadEnter", "Enter", 0, Kind::stroke, 0x1C0D},
        {"Esc", "Escape", "Escape", 0, Kind::stroke, 0x011B},
        {"Down", "ArrowDown", "ArrowDown", 0, Kind::stroke, 0x5000},
        {"Space waits for its text", "Space", " ", 0, Kind::textFollows},
        {"keypad 7 with Num Lock", "Numpad7", "7", kDomNumLock, Kind::stroke, 0x4737},
        {"keypad 7 without Num Lock is Home", "Numpad7", "Home", 0, Kind::stroke, 0x4700},
        {"a dead key types nothing yet", "BracketLeft", "Dead", 0, Kind::ignore},
        {"Shift alone", "ShiftLeft", "Shift", kDomLeftShift, Kind::ignore},
        {"Alt alone", "AltLeft", "Alt", kDomAlt, Kind::ignore},
        {"a key the PC lacks", "AudioVolumeUp", "AudioVolumeUp", 0, Kind::ignore},
    };
    for (const DomCase& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyAction action =
            translateKeyPress(domKeyPress(c.code, c.key, domModifiers(c.modifiers)));
        EXPECT_EQ(action.kind, c.kind);
        if (c.kind == Kind::stroke) {
            EXPECT_EQ(wordOf(action.stroke), c.word);
        }
    }
}

// Only the bare keys are commands; the table above has Shift+F11 as a stroke. The code serves as
// the key too, since browsers give function keys the same name in both.
TEST(DomKeys, F11AndF12AloneAreThePagesCommands) {
    const struct {
        const char* code;
        HostCommand command;
    } cases[] = {{"F11", HostCommand::toggleFullscreen}, {"F12", HostCommand::toggleScaling}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const KeyAction action = translateKeyPress(domKeyPress(c.code, c.code, domModifiers(0)));
        // Stops here on another kind, as the command would then mean nothing.
        ASSERT_EQ(action.kind, Kind::command);
        EXPECT_EQ(action.command, c.command);
    }
}

TEST(DomKeys, ModifierKeysAreKnownByTheirPlace) {
    for (const char* code : {"ShiftLeft", "ShiftRight", "ControlLeft", "AltRight", "MetaLeft",
                             "CapsLock", "NumLock", "ScrollLock"}) {
        EXPECT_TRUE(domModifierKey(code)) << code;
    }
    for (const char* code : {"KeyA", "F1", "Enter", "Numpad0", ""}) {
        EXPECT_FALSE(domModifierKey(code)) << code;
    }
}

// Setting every bit shows that none is lost, and setting right Shift alone shows that none spills
// into another flag. In the BIOS byte right Shift is 1, Ctrl 4 and Alt 8, which add up to 0Dh;
// left Shift's 2 must stay out.
TEST(DomKeys, ThePageScriptsBitsGiveTheShiftState) {
    const HostModifiers all = domModifiers(kDomLeftShift | kDomRightShift | kDomCtrl | kDomAlt |
                                           kDomNumLock | kDomCapsLock);
    EXPECT_TRUE(all.leftShift && all.rightShift && all.ctrl && all.alt && all.numLock &&
                all.capsLock);
    const HostModifiers right = domModifiers(kDomRightShift);
    EXPECT_TRUE(right.rightShift);
    EXPECT_FALSE(right.leftShift || right.ctrl || right.alt || right.numLock || right.capsLock);
    // Shift, Ctrl and Alt as the BIOS shift byte has them (right Shift bit 0, left bit 1).
    EXPECT_EQ(biosShiftFlags(domModifiers(kDomRightShift | kDomCtrl | kDomAlt), 0), 0x0D);
}

}  // namespace
}  // namespace qx2
