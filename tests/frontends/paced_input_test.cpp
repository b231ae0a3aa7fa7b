// The host-side input queue of the window and the terminal: what goes into the machine at each
// of the program's polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/common/paced_input.h"
#include "platform/platform.h"
#include "support/session_machine.h"

namespace qx2 {
namespace {

// Checks when queued keys, button changes and pointer moves reach a simulated machine. Tests fill
// a PacedInput, then call poll, whose flag says whether the program is waiting for input, or
// handOverdue, which goes by how long input has waited. What arrived is read back the way a
// program would get it: keys through interrupt 16h, mouse events through a handler installed with
// interrupt 33h. That handler logs to a list shared by the tests, which Bench clears when it is
// built.
constexpr Nanoseconds kMs = 1'000'000;
const KeyStroke kDown{0x50, 0};
const KeyStroke kUp{0x48, 0};

// The scan code is the same whatever the letter, since takeKeys tells letters apart by their ASCII
// code.
KeyStroke letter(char c) { return {0x1E, static_cast<std::uint8_t>(c)}; }

// Kept at namespace scope so that the mouse handler, a lambda without captures, can reach it.
std::vector<std::string> driverCalls;

struct Bench : testing::SessionMachine {
    Bench() {
        driverCalls.clear();
        Regs r;
        r.ax = 0x0000;
        platform::interrupt(0x33, r);
        const FarPtr handler = platform::codeAddress([](Regs& regs) {
            // Bit 0 of AX marks movement and BX holds the buttons, so "move 1" is a move with the
            // left button down.
            driverCalls.push_back((regs.ax & 1 ? "move " : "buttons ") + std::to_string(regs.bx));
        });
        // Function 0Ch installs the handler at ES:DX. Mask 7Fh has the bits for movement and for
        // press and release of all three buttons, so no such event is filtered out.
        Regs install;
        install.ax = 0x000C;
        install.cx = 0x7F;
        install.es = handler.segment;
        install.dx = handler.offset;
        platform::interrupt(0x33, install);
    }

    // The characters in the BIOS buffer, taken out.
    std::string takeKeys() {
        std::string keys;
        // Function 0 of interrupt 16h waits for a key, so the buffer has to be checked before each
        // call. Strokes with no ASCII code come out as 'v' for Down and '^' for anything else.
        while (!machine.keyboardBufferEmpty()) {
            Regs r;
            r.ax = 0x0000;
            platform::interrupt(0x16, r);
            keys += r.al() ? static_cast<char>(r.al()) : (r.ah() == kDown.scanCode ? 'v' : '^');
        }
        return keys;
    }
    // What the driver's handler has been told since the last look.
    std::vector<std::string> delivered() {
        // Entering the machine comes before the swap, so that handler calls made on the way in are
        // part of the result. The swap leaves the list empty for the next look.
        machine.enter(0);
        std::vector<std::string> calls;
        calls.swap(driverCalls);
        return calls;
    }

    PacedInput input;
};

TEST(PacedInput, KeysGoInOneAtATimeAsTheProgramWaitsWithTheLastOneTaken) {
    Bench b;
    for (char c : std::string("abc")) b.input.key(letter(c), false, b.machine.now());
    EXPECT_TRUE(b.input.poll(b.machine, true));
    EXPECT_FALSE(b.input.poll(b.machine, true)) << "the program has not taken the first yet";
    EXPECT_EQ(b.takeKeys(), "a");
    // Busy polls (drawing in between): the third in a row counts as waiting.
    EXPECT_FALSE(b.input.poll(b.machine, false));
    EXPECT_FALSE(b.input.poll(b.machine, false));
    EXPECT_TRUE(b.input.poll(b.machine, false));
    EXPECT_EQ(b.takeKeys(), "b");
    EXPECT_TRUE(b.input.poll(b.machine, true));
    EXPECT_EQ(b.takeKeys(), "c");
    EXPECT_TRUE(b.input.empty());
}

TEST(PacedInput, InputThatWaitedLongGoesInWhileTheProgramIsBusy) {
    Bench b;
    b.input.key(letter('x'), false, b.machine.now());
    b.input.key(letter('y'), false, b.machine.now());
    b.input.buttons(1, b.machine.now());
    b.input.buttons(0, b.machine.now());
    // One millisecond short of the cap nothing is handed over. The next millisecond reaches it,
    // and both keys go in together although the program never waited.
    b.machine.idleUntil(b.machine.now() + PacedInput::kLatencyCap - kMs);
    EXPECT_FALSE(b.input.handOverdue(b.machine));
    b.machine.idleUntil(b.machine.now() + kMs);
    EXPECT_TRUE(b.input.handOverdue(b.machine));
    EXPECT_EQ(b.takeKeys(), "xy");
    EXPECT_EQ(b.delivered(), std::vector<std::string>{"buttons 1"});
    EXPECT_TRUE(b.input.empty()) << "the release is with the driver, which holds it for its press";
}

TEST(PacedInput, RepeatPilingUpIsCoalescedButABurstIsKept) {
    struct Case {
        const char* name;
        std::vector<std::pair<KeyStroke, bool>> keys;  // key, and whether it is repeat
        std::string handed;
    };
    // A repeat is merged only into the same key at the end of the queue. In the third case Up lies
    // between, so the repeated Down stays and the result is "v^v".
    const Case cases[] = {
        {"repeats of the key still waiting", {{kDown, false}, {kDown, true}, {kDown, true}}, "v"},
        {"a burst of the same key", {{kDown, false}, {kDown, false}, {kDown, false}}, "vvv"},
        {"a repeat after another key", {{kDown, false}, {kUp, false}, {kDown, true}}, "v^v"},
        {"text typed twice", {{letter('o'), false}, {letter('o'), false}}, "oo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        for (const auto& [stroke, repeat] : c.keys) b.input.key(stroke, repeat, b.machine.now());
        std::string handed;
        while (b.input.poll(b.machine, true)) handed += b.takeKeys();
        EXPECT_EQ(handed, c.handed);
    }
}

TEST(PacedInput, AFullQueueDropsKeys) {
    Bench b;
    // The five keys past the capacity are 'z', so the result shows whether the newest or the
    // oldest keys were dropped.
    for (std::size_t i = 0; i < PacedInput::kCapacity + 5; ++i) {
        b.input.key(letter(i < PacedInput::kCapacity ? 'k' : 'z'), false, b.machine.now());
    }
    std::string handed;
    while (b.input.poll(b.machine, true)) handed += b.takeKeys();
    EXPECT_EQ(handed, std::string(PacedInput::kCapacity, 'k'));
}

TEST(PacedInput, MovesGoAtOnceAndButtonChangesOneAtEachWait) {
    Bench b;
    b.input.pointer(100, 80);
    b.input.pointer(200, 80);  // follows the other: they become one
    b.input.buttons(1, b.machine.now());
    // The press lies between this move and the earlier ones, so it can't be merged with them and
    // is delivered as "move 1", after the press.
    b.input.pointer(300, 80);
    EXPECT_TRUE(b.input.poll(b.machine, false));
    EXPECT_EQ(b.delivered(), std::vector<std::string>{"move 0"}) << "busy: only the move";
    EXPECT_TRUE(b.input.poll(b.machine, true));
    EXPECT_EQ(b.delivered(), (std::vector<std::string>{"buttons 1", "move 1"}))
        << "the move after the press follows it";
}

TEST(PacedInput, AFloodOfButtonChangesEndsInTheLastState) {
    // The flood ends with the buttons up, as its last index is odd. A last state of 0 therefore
    // repeats what is queued, while 1 is one more change.
    for (const std::uint8_t last : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(last));
        Bench b;
        for (std::size_t i = 0; i < PacedInput::kCapacity * 2; ++i) {
            b.input.pointer(static_cast<int>(i % 80) * 8, 100);
            b.input.buttons(static_cast<std::uint8_t>(i % 2 == 0 ? 1 : 0), b.machine.now());
        }
        b.input.buttons(last, b.machine.now());
        b.input.pointer(24, 48);
        // An empty queue is not enough: events may still be pending in the machine. Each round
        // looks at the buttons and lets 10 ms pass, so that the driver can let go of a release it
        // holds for its press.
        while (!b.input.empty() || b.machine.mouseInputPending()) {
            b.input.poll(b.machine, true);
            Regs r;
            r.ax = 0x0003;
            platform::interrupt(0x33, r);  // the program looks at the buttons
            b.machine.idleUntil(b.machine.now() + 10 * kMs);
        }
        Regs r;
        r.ax = 0x0003;
        platform::interrupt(0x33, r);
        EXPECT_EQ(r.bx, last);
        EXPECT_EQ(r.cx, 24);
        EXPECT_EQ(r.dx, 48);
    }
}

TEST(PacedInput, CtrlBreakGoesInAtOnceAndDropsTheKeysBeforeIt) {
    Bench b;
    b.input.key(letter('a'), false, b.machine.now());
    b.input.key(letter('b'), false, b.machine.now());
    // The break is given the machine directly and needs no poll, and the two letters never reach
    // the program.
    b.input.ctrlBreak(b.machine);
    EXPECT_FALSE(b.machine.keyboardBufferEmpty()) << "the break's zero word";
    EXPECT_TRUE(b.input.empty());
}

}  // namespace
}  // namespace qx2
