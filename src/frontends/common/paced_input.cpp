/*
 * Holds host keys and pointer changes in two separate queues until the machine should get them.
 * Order is kept within each queue but not between them. Both poll and handOverdue drain the queues
 * through hand, which decides by two things: whether the program is waiting, and how long an entry
 * has waited.
 */
#include "frontends/common/paced_input.h"

namespace qx2 {
namespace {

bool sameKey(const KeyStroke& a, const KeyStroke& b) {
    return a.scanCode == b.scanCode && a.ascii == b.ascii;
}

}  // namespace

void PacedInput::key(const KeyStroke& stroke, bool coalesce, Nanoseconds now) {
    // Only the newest waiting key is compared, so A, B, A stays three keys even with coalescing.
    if (coalesce && !keys_.empty() && sameKey(keys_.back().stroke, stroke)) return;
    if (keys_.size() >= kCapacity) return;
    keys_.push_back({stroke, now});
}

void PacedInput::pointer(int x, int y) {
    // A move merges only with a move at the very end. After a button change it gets an entry of
    // its own, so a click still lands where the pointer was.
    if (!pointer_.empty() && pointer_.back().move) {
        pointer_.back().x = x;
        pointer_.back().y = y;
        return;
    }
    // Collapsing leaves two entries at most, so the push below has room.
    if (pointer_.size() >= kCapacity) collapsePointer();
    pointer_.push_back({true, x, y, 0, 0});
}

void PacedInput::buttons(std::uint8_t buttons, Nanoseconds now) {
    if (pointer_.size() >= kCapacity) collapsePointer();
    pointer_.push_back({false, 0, 0, buttons, now});
}

void PacedInput::collapsePointer() {
    // A flood: what waits becomes its net effect, the last position and the last buttons.
    const PointerChange* lastMove = nullptr;
    // Both pointers refer into pointer_, so the net result is built in a second deque before
    // pointer_ is replaced.
    const PointerChange* lastButtons = nullptr;
    Nanoseconds firstButtons = 0;
    for (const PointerChange& change : pointer_) {
        if (change.move) {
            lastMove = &change;
        } else {
            // The merged change keeps the earliest arrival time, so a continuing flood cannot keep
            // putting off the latency cap.
            if (!lastButtons) firstButtons = change.arrived;
            lastButtons = &change;
        }
    }
    std::deque<PointerChange> net;
    if (lastMove) net.push_back(*lastMove);
    if (lastButtons) net.push_back({false, 0, 0, lastButtons->buttons, firstButtons});
    pointer_ = std::move(net);
}

void PacedInput::ctrlBreak(Machine& machine) {
    keys_.clear();
    machine.pressCtrlBreak();
}

bool PacedInput::poll(Machine& machine, bool quiet) {
    // Each call advances the count of busy polls, so it belongs to one program poll; handOverdue
    // leaves both that count and waited_ alone.
    waited_ = waits_.poll(machine, quiet);
    return hand(machine, waited_);
}

bool PacedInput::handOverdue(Machine& machine) { return hand(machine, false); }

bool PacedInput::hand(Machine& machine, bool waiting) {
    const Nanoseconds now = machine.now();
    auto overdue = [&](Nanoseconds arrived) {
        // The first test keeps an arrival later than `now` from counting as overdue.
        return now >= arrived && now - arrived >= kLatencyCap;
    };
    bool handed = false;
    // A key goes in when the program waits with the last one taken; a key that the program
    // would not take (it is busy with the pointer, say) waits no longer than the cap.
    while (!keys_.empty() &&
           (overdue(keys_.front().arrived) || (waiting && machine.keyboardBufferEmpty()))) {
        const KeyStroke stroke = keys_.front().stroke;
        keys_.pop_front();
        machine.pressKey(stroke.scanCode, stroke.ascii);
        handed = true;
    }
    // One button change goes in per waiting poll, so a press and release that came together are
    // seen at two polls. Overdue changes are not held to this.
    bool buttonHanded = false;
    while (!pointer_.empty()) {
        const PointerChange change = pointer_.front();
        if (change.move) {
            machine.moveMouse(change.x, change.y);
        } else if (overdue(change.arrived) || (waiting && !buttonHanded)) {
            machine.setMouseButtons(change.buttons);
            buttonHanded = true;
        } else {
            // Moves behind a held button change wait too, or the click would happen at a later
            // position.
            break;
        }
        pointer_.pop_front();
        handed = true;
    }
    return handed;
}

}  // namespace qx2
