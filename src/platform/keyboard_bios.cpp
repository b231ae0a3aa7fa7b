/*
 * Runs the keystroke ring inside the BIOS data area, where head and tail are themselves offsets of
 * slots. The host's side stores at the tail and the program's reads take from the head, so equal
 * pointers mean empty. When nothing waits, the reads poll the input source.
 */
#include "platform/keyboard_bios.h"

namespace qx2 {

std::uint16_t KeyboardBios::following(std::uint16_t slot) {
    const auto next = static_cast<std::uint16_t>(slot + 2);
    // With the buffer from 001Eh to 003Eh, the slot after 003Ch is 001Eh again.
    return next >= bda::kKeyboardBufferEnd ? bda::kKeyboardBuffer : next;
}

void KeyboardBios::powerOn() {
    data_.setWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
    data_.setWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
    data_.setWord(bda::kKeyboardBufferStart, bda::kKeyboardBuffer);
    data_.setWord(bda::kKeyboardBufferLimit, bda::kKeyboardBufferEnd);
}

bool KeyboardBios::store(std::uint8_t scanCode, std::uint8_t ascii) {
    const std::uint16_t tail = data_.word(bda::kKeyboardTail);
    const std::uint16_t next = following(tail);
    // Advancing onto the head would make a full buffer look empty, so the last free slot is
    // refused.
    if (next == data_.word(bda::kKeyboardHead)) return false;
    data_.setWord(tail, makeWord(scanCode, ascii));
    data_.setWord(bda::kKeyboardTail, next);
    return true;
}

void KeyboardBios::ctrlBreak() {
    data_.setWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
    data_.setWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
    // Cannot fail, as the buffer was just emptied; the zero word also ends a wait in readKey.
    store(0, 0);
    data_.setByte(bda::kBreakFlag, static_cast<std::uint8_t>(data_.byte(bda::kBreakFlag) | 0x80));
}

std::uint16_t KeyboardBios::readKey() {
    while (empty()) {
        if (!input_.pollForInput()) break;
    }
    if (empty()) return 0;
    const std::uint16_t head = data_.word(bda::kKeyboardHead);
    const std::uint16_t keystroke = data_.word(head);
    input_.noteActivity();  // a key taken is work done: the next poll is not idle yet
    data_.setWord(bda::kKeyboardHead, following(head));
    return keystroke;
}

bool KeyboardBios::keyWaiting(std::uint16_t& keystroke) {
    // Polls once at most, so unlike readKey this does not wait for a key.
    if (empty()) input_.pollForInput();
    if (empty()) return false;
    keystroke = next();
    return true;
}

void KeyboardBios::handleInterrupt(Regs& r) {
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            r.ax = readKey();
            return;
        case 0x01:
        case 0x11: {
            std::uint16_t keystroke = 0;
            r.zero = !keyWaiting(keystroke);
            // AX keeps the caller's value when no key waits.
            if (!r.zero) r.ax = keystroke;
            return;
        }
        case 0x02:
        case 0x12:
            r.setAl(shiftFlags());
            return;
        default:
            return;
    }
}

}  // namespace qx2
