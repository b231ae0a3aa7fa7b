// Host input handed to the program at its pace. Keys and button changes that arrive together
// (a burst over a slow link, a paste, a click whose press and release came in one read) wait
// host-side and go in one at a time, each when the program waits for input again: a program
// that empties the keyboard before a menu then loses nothing it was sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "frontends/common/keys.h"
#include "platform/machine.h"

namespace qx2 {

// Tells, at each of the program's input polls, whether it is waiting for input: it polls with
// nothing else going on (quiet), or it keeps working between its polls (an animation) and this
// is the third poll in a row. A release the mouse driver held back and has now delivered is
// input just given: the work after it is no animation.
class InputWaitTest {
public:
    bool poll(const Machine& machine, bool quiet) {
        const bool pending = machine.mouseInputPending();
        if (pending_ && !pending) busyPolls_ = 0;
        pending_ = pending;
        if (!quiet && ++busyPolls_ < 3) return false;
        busyPolls_ = 0;
        return true;
    }

private:
    int busyPolls_ = 0;
    bool pending_ = false;
};

class PacedInput {
public:
    // At most this much input waits; beyond it a key is dropped (as a full BIOS buffer drops
    // one) and a button change replaces the last one waiting, so the final state is still right.
    static constexpr std::size_t kCapacity = 64;
    // Input that has waited this long goes in even while the program is busy, as typing on a PC
    // reaches the keyboard buffer: a program busy for long never makes the keys feel stuck.
    static constexpr Nanoseconds kLatencyCap = 100'000'000;

    // One keystroke that arrived at `now`. With `coalesce` (key repeat) it is dropped when the
    // same key is still the last one waiting, so repeats piling up while the program is busy
    // are not replayed afterwards.
    void key(const KeyStroke& stroke, bool coalesce, Nanoseconds now);
    // The pointer moved (driver coordinates); moves that follow each other become one.
    void pointer(int x, int y);
    // The buttons held changed (bit 0 left, 1 right, 2 middle).
    void buttons(std::uint8_t buttons, Nanoseconds now);
    // Ctrl+Break goes in at once and, as the BIOS empties its buffer, drops the keys before it.
    void ctrlBreak(Machine& machine);

    // At an input poll of the program: hands over what is due. True when anything went in.
    bool poll(Machine& machine, bool quiet);
    // Whether the program waited for input at the last poll.
    bool programWaited() const { return waited_; }
    // While the program is busy: hands over what has waited kLatencyCap, and pointer moves.
    bool handOverdue(Machine& machine);

    bool empty() const { return keys_.empty() && pointer_.empty(); }

private:
    struct Key {
        KeyStroke stroke;
        Nanoseconds arrived;
    };
    struct PointerChange {
        bool move;
        int x, y;
        std::uint8_t buttons;
        Nanoseconds arrived;
    };

    bool hand(Machine& machine, bool waiting);
    void collapsePointer();

    std::deque<Key> keys_;
    std::deque<PointerChange> pointer_;
    InputWaitTest waits_;
    bool waited_ = false;
};

}  // namespace qx2
