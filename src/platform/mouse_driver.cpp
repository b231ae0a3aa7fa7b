/*
 * Keeps the host's pointer input in a queue and feeds it one event at a time into the state that
 * int 33h shows to the program. move and setButtons append events, eventDueTime holds back the
 * release of a button, and deliverEvent takes the front event and may name a handler call.
 * readStatus and deliverEvent share unreadPresses_: delivery marks a press, reading clears the
 * mark, and the release may then follow sooner. Calls from the program come in through
 * handleInterrupt, and reset must have run before moves change the position.
 */
#include "platform/mouse_driver.h"

#include <algorithm>

namespace qx2 {

void MouseDriver::move(int x, int y) {
    hostX_ = x;
    hostY_ = y;
    if (present_) events_.push_back({true, x, y, hostButtons_});
}

void MouseDriver::setButtons(std::uint8_t buttons) {
    hostButtons_ = buttons;
    if (present_) events_.push_back({false, hostX_, hostY_, buttons});
}

// Reads the front event, so the queue must not be empty. An event that releases nothing is due at
// 0, that is at once. For a button pressed at 1,000,000,000 ns the release is due at 1,100,000,000
// while the press is unread, and at 1,025,000,000 once it has been read.
Nanoseconds MouseDriver::eventDueTime() const {
    const std::uint8_t released = static_cast<std::uint8_t>(buttons_ & ~events_.front().buttons);
    Nanoseconds due = 0;
    for (int b = 0; b < 3; ++b) {
        if (!(released & (1u << b))) continue;
        const bool unread = (unreadPresses_ & (1u << b)) != 0;
        due = std::max(due, pressedAt_[b] + (unread ? kUnreadPressLimit : kMinimumPressHold));
    }
    return due;
}

int MouseDriver::snap(int v, int lo, int hi) const {
    v = std::clamp(v, lo, hi);
    // Rounds down to a multiple of the granularity: with 8, 639 becomes 632.
    return v - v % granularity_;
}

std::optional<MouseDriver::HandlerCall> MouseDriver::deliverEvent(Nanoseconds now) {
    const HostEvent event = events_.front();
    events_.pop_front();
    const std::uint8_t pressed = static_cast<std::uint8_t>(event.buttons & ~buttons_);
    for (int b = 0; b < 3; ++b) {
        if (pressed & (1u << b)) pressedAt_[b] = now;
    }
    // A new press sets its bit, and a button no longer held loses it even if the program never
    // read it.
    unreadPresses_ = static_cast<std::uint8_t>((unreadPresses_ | pressed) & event.buttons);
    // Before the first reset only the buttons are followed, so that later presses and releases are
    // still told apart correctly.
    if (!installed_) {
        buttons_ = event.buttons;
        return std::nullopt;
    }
    std::uint16_t condition = 0;
    if (event.move) {
        const int x = snap(event.x, minX_, maxX_);
        const int y = snap(event.y, minY_, maxY_);
        // Compared after snapping: with granularity 8, a move from 320 to 327 stays at 320 and
        // sets no condition.
        if (x != x_ || y != y_) condition |= 0x01;
        x_ = x;
        y_ = y;
    }
    const std::uint8_t changed = static_cast<std::uint8_t>(event.buttons ^ buttons_);
    static constexpr std::uint16_t kPressed[3] = {0x02, 0x08, 0x20};  // the release is the next bit
    for (int b = 0; b < 3; ++b) {
        if (changed & (1u << b)) {
            condition |= (event.buttons & (1u << b)) ? kPressed[b]
                                                     : static_cast<std::uint16_t>(kPressed[b] << 1);
        }
    }
    buttons_ = event.buttons;
    if (!(condition & handlerMask_) || handler_.isNull()) return std::nullopt;
    HandlerCall call{handler_, {}};
    // The handler gets all the conditions of this event, including those its mask did not ask for.
    call.regs.ax = condition;
    call.regs.bx = buttons_;
    call.regs.cx = static_cast<std::uint16_t>(x_);
    call.regs.dx = static_cast<std::uint16_t>(y_);
    return call;
}

MouseDriver::Range MouseDriver::range() const {
    return {minX_, maxX_, minY_, maxY_, granularity_, granularity_};
}

int MouseDriver::reset() {
    installed_ = true;
    const std::uint8_t mode = data_.byte(bda::kVideoMode);
    const bool text = mode <= 3 || mode == 7;
    granularity_ = text ? 8 : 1;
    minX_ = 0;
    maxX_ = 639;
    minY_ = 0;
    maxY_ = (mode == 0x13 || mode <= 7) ? 199 : 349;
    x_ = 320;
    y_ = 100;
    handler_ = {};
    handlerMask_ = 0;
    return 3;
}

MouseDriver::Status MouseDriver::readStatus() {
    // From here a held button's release waits only for kMinimumPressHold. The status is copied
    // before the host is polled, so new input cannot alter this answer.
    unreadPresses_ = 0;
    const Status status{buttons_, x_, y_};
    // A program that reads the buttons is waiting for input: the host's moment to give some.
    input_.pollForInput();
    return status;
}

void MouseDriver::setPosition(int x, int y) {
    x_ = snap(x, minX_, maxX_);
    y_ = snap(y, minY_, maxY_);
}

void MouseDriver::setHorizontalRange(int a, int b) {
    minX_ = std::min(a, b);
    maxX_ = std::max(a, b);
    // A position outside the new range moves to its nearer edge: x 500 with a range of 0 to 319
    // becomes 319.
    x_ = std::clamp(x_, minX_, maxX_);
}

void MouseDriver::setVerticalRange(int a, int b) {
    minY_ = std::min(a, b);
    maxY_ = std::max(a, b);
    y_ = std::clamp(y_, minY_, maxY_);
}

void MouseDriver::setEventHandler(std::uint16_t conditions, FarPtr handler) {
    handlerMask_ = conditions;
    handler_ = handler;
}

void MouseDriver::handleInterrupt(Regs& r) {
    if (!present_) return;
    switch (r.ax) {
        case 0x0000:
            r.bx = static_cast<std::uint16_t>(reset());
            r.ax = 0xFFFF;
            return;
        case 0x0003: {
            const Status status = readStatus();
            r.bx = status.buttons;
            r.cx = static_cast<std::uint16_t>(status.x);
            r.dx = static_cast<std::uint16_t>(status.y);
            return;
        }
        case 0x0004:
            setPosition(r.cx, r.dx);
            return;
        case 0x0007:
            setHorizontalRange(r.cx, r.dx);
            return;
        case 0x0008:
            setVerticalRange(r.cx, r.dx);
            return;
        case 0x000C:
            setEventHandler(r.cx, FarPtr{r.dx, r.es});
            return;
        default:
            return;
    }
}

}  // namespace qx2
