// The BIOS keyboard buffer and int 16h, and the mouse driver (int 33h) over the host's pointer.
#include <algorithm>

#include "platform/bios_data.h"
#include "platform/machine.h"

namespace qx2 {

// ---- Keyboard.

bool Machine::keyboardBufferEmpty() const {
    return bdaWord(bda::kKeyboardHead) == bdaWord(bda::kKeyboardTail);
}

void Machine::pressKey(std::uint8_t scanCode, std::uint8_t ascii) {
    const std::uint16_t tail = bdaWord(bda::kKeyboardTail);
    std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
    if (next >= bda::kKeyboardBufferEnd) next = bda::kKeyboardBuffer;
    if (next == bdaWord(bda::kKeyboardHead)) return;  // full: the BIOS beeps and drops it
    setBdaWord(tail, makeWord(scanCode, ascii));
    setBdaWord(bda::kKeyboardTail, next);
}

void Machine::pressCtrlBreak() {
    // The keyboard handler empties the buffer, stores a zero word and flags the break; DOS's
    // int 1Bh handler notes it for its next console check.
    setBdaWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
    setBdaWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
    pressKey(0, 0);
    setBdaByte(bda::kBreakFlag, static_cast<std::uint8_t>(bdaByte(bda::kBreakFlag) | 0x80));
    dosBreakPending_ = true;
}

void Machine::setShiftFlags(std::uint8_t flags) { setBdaByte(bda::kShiftFlags, flags); }

void Machine::inputPoll() {
    // The program asks for input: a moment for the host to deliver some, or to let time pass.
    if (!host_ || interruptDepth_ != 0) return;
    if (printer_.jobOpen()) printer_.endJob();
    // The program is waiting when it has polled twice in a row with nothing done in between; a
    // loop that draws between its polls (an animation) never is.
    quietPolls_ = activity_ ? 0 : quietPolls_ + 1;
    activity_ = false;
    if (quietPolls_ >= 2 && mouseInputPending() && !mouseEventDue()) {
        // Waiting, and what it was given last is a release held back for its press: that time
        // passes first, and the release is the program's next input.
        idleUntil(mouseEventDueTime());
        quietPolls_ = 0;
        return;
    }
    host_->inputIdle(*this, quietPolls_ >= 2);
    // Input just given is not waited for yet: the program has to take it first.
    // A release held back for its press is not waiting for the program, only for its time.
    if (!keyboardBufferEmpty() || mouseEventDue()) quietPolls_ = 0;
    deliverInterrupts();
}

void Machine::keyboardBios(Regs& r) {
    switch (r.ah()) {
        case 0x00:
        case 0x10:
            while (keyboardBufferEmpty()) {
                inputPoll();
                if (!host_) break;
            }
            if (keyboardBufferEmpty()) {
                r.ax = 0;
                return;
            }
            {
                const std::uint16_t head = bdaWord(bda::kKeyboardHead);
                r.ax = bdaWord(head);
                noteActivity();  // a key taken is work done: the next poll is not idle yet
                std::uint16_t next = static_cast<std::uint16_t>(head + 2);
                if (next >= bda::kKeyboardBufferEnd) next = bda::kKeyboardBuffer;
                setBdaWord(bda::kKeyboardHead, next);
            }
            return;
        case 0x01:
        case 0x11:
            if (keyboardBufferEmpty()) inputPoll();
            r.zero = keyboardBufferEmpty();
            if (!r.zero) r.ax = bdaWord(bdaWord(bda::kKeyboardHead));
            return;
        case 0x02:
        case 0x12:
            r.setAl(bdaByte(bda::kShiftFlags));
            return;
        default:
            return;
    }
}

// ---- Mouse driver.

Machine::MouseRange Machine::mouseRange() const {
    return {mouse_.minX, mouse_.maxX, mouse_.minY, mouse_.maxY, mouse_.granularity,
            mouse_.granularity};
}

void Machine::moveMouse(int x, int y) {
    mouse_.hostX = x;
    mouse_.hostY = y;
    if (!personality_.mouseDriver) return;
    mouseEvents_.push_back({true, x, y, mouse_.hostButtons});
}

void Machine::setMouseButtons(std::uint8_t buttons) {
    mouse_.hostButtons = buttons;
    if (!personality_.mouseDriver) return;
    mouseEvents_.push_back({false, mouse_.hostX, mouse_.hostY, buttons});
}

Nanoseconds Machine::mouseEventDueTime() const {
    const std::uint8_t released =
        static_cast<std::uint8_t>(mouse_.buttons & ~mouseEvents_.front().buttons);
    Nanoseconds due = 0;
    for (int b = 0; b < 3; ++b) {
        if (!(released & (1u << b))) continue;
        const bool unread = (mouse_.unreadPresses & (1u << b)) != 0;
        due = std::max(due, mouse_.pressedAt[b] + (unread ? kUnreadPressLimit : kMinimumPressHold));
    }
    return due;
}

void Machine::processMouseEvent() {
    const HostMouseEvent event = mouseEvents_.front();
    mouseEvents_.pop_front();
    activity_ = true;
    const std::uint8_t pressed = static_cast<std::uint8_t>(event.buttons & ~mouse_.buttons);
    for (int b = 0; b < 3; ++b) {
        if (pressed & (1u << b)) mouse_.pressedAt[b] = now();
    }
    mouse_.unreadPresses = static_cast<std::uint8_t>((mouse_.unreadPresses | pressed) & event.buttons);
    if (!mouse_.installed) {
        mouse_.buttons = event.buttons;
        return;
    }
    std::uint16_t condition = 0;
    if (event.move) {
        auto clampTo = [&](int v, int lo, int hi) {
            v = std::clamp(v, lo, hi);
            return v - v % mouse_.granularity;
        };
        const int x = clampTo(event.x, mouse_.minX, mouse_.maxX);
        const int y = clampTo(event.y, mouse_.minY, mouse_.maxY);
        if (x != mouse_.x || y != mouse_.y) condition |= 0x01;
        mouse_.x = x;
        mouse_.y = y;
    }
    const std::uint8_t changed = static_cast<std::uint8_t>(event.buttons ^ mouse_.buttons);
    static constexpr std::uint16_t kPressed[3] = {0x02, 0x08, 0x20};
    for (int b = 0; b < 3; ++b) {
        if (changed & (1u << b)) {
            condition |= (event.buttons & (1u << b)) ? kPressed[b]
                                                     : static_cast<std::uint16_t>(kPressed[b] << 1);
        }
    }
    mouse_.buttons = event.buttons;
    if (!(condition & mouse_.handlerMask) || mouse_.handler.isNull()) return;
    // The driver's interrupt handler calls the program's event handler far.
    isr_ |= 0x10;
    Regs r;
    r.ax = condition;
    r.bx = mouse_.buttons;
    r.cx = static_cast<std::uint16_t>(mouse_.x);
    r.dx = static_cast<std::uint16_t>(mouse_.y);
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++interruptDepth_;
    auto it = code_.find(mouse_.handler.linear());
    if (it != code_.end()) it->second(r);
    --interruptDepth_;
    interruptFlag_ = savedFlag;
    isr_ &= static_cast<std::uint8_t>(~0x10);
}

void Machine::mouseDriver(Regs& r) {
    if (!personality_.mouseDriver) return;  // the vector points at an IRET
    switch (r.ax) {
        case 0x0000: {
            mouse_.installed = true;
            const std::uint8_t mode = bdaByte(bda::kVideoMode);
            const bool text = mode <= 3 || mode == 7;
            mouse_.granularity = text ? 8 : 1;
            mouse_.minX = 0;
            mouse_.maxX = 639;
            mouse_.minY = 0;
            mouse_.maxY = (mode == 0x13 || mode <= 7) ? 199 : 349;
            mouse_.x = 320;
            mouse_.y = 100;
            mouse_.handler = {};
            mouse_.handlerMask = 0;
            r.ax = 0xFFFF;
            r.bx = 3;
            return;
        }
        case 0x0003:
            r.bx = mouse_.buttons;
            mouse_.unreadPresses = 0;  // every press delivered so far has now been seen
            r.cx = static_cast<std::uint16_t>(mouse_.x);
            r.dx = static_cast<std::uint16_t>(mouse_.y);
            inputPoll();
            return;
        case 0x0004: {
            const int x = std::clamp<int>(r.cx, mouse_.minX, mouse_.maxX);
            const int y = std::clamp<int>(r.dx, mouse_.minY, mouse_.maxY);
            mouse_.x = x - x % mouse_.granularity;
            mouse_.y = y - y % mouse_.granularity;
            return;
        }
        case 0x0007:
            mouse_.minX = std::min<int>(r.cx, r.dx);
            mouse_.maxX = std::max<int>(r.cx, r.dx);
            mouse_.x = std::clamp(mouse_.x, mouse_.minX, mouse_.maxX);
            return;
        case 0x0008:
            mouse_.minY = std::min<int>(r.cx, r.dx);
            mouse_.maxY = std::max<int>(r.cx, r.dx);
            mouse_.y = std::clamp(mouse_.y, mouse_.minY, mouse_.maxY);
            return;
        case 0x000C:
            mouse_.handlerMask = r.cx;
            mouse_.handler = {r.dx, r.es};
            return;
        default:
            return;
    }
}

}  // namespace qx2
