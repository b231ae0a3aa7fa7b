// DOS alone, over a keyboard BIOS and a PC of its own: the break, the console and the int 21h
// functions the program calls.
#include "platform/dos.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qx2 {
namespace {

// The PC beneath DOS: a vector table, int 23h sent to DOS's own handler, and a host that may
// give a keystroke when DOS waits.
struct PcBeneathDos final : DosMachine {
    bool pollForInput() override {
        ++polls;
        if (onPoll) onPoll();
        return hostPresent;
    }
    void noteActivity() override {}
    void enter(Nanoseconds cost) override { spent += cost; }
    FarPtr interruptVector(std::uint8_t vector) const override { return vectors[vector]; }
    void setInterruptVector(std::uint8_t vector, FarPtr handler) override {
        vectors[vector] = handler;
    }
    void raiseInterrupt(std::uint8_t vector) override {
        raised.push_back(vector);
        if (vector == 0x23) dos->breakInterrupt();
    }

    Dos* dos = nullptr;
    std::array<FarPtr, 256> vectors{};
    std::vector<std::uint8_t> raised;
    bool hostPresent = true;
    std::function<void()> onPoll;
    int polls = 0;
    Nanoseconds spent = 0;
};

struct DosAlone {
    DosAlone() {
        keyboard.powerOn();
        pc.dos = &dos;
    }
    int breaksRaised() const {
        return static_cast<int>(std::count(pc.raised.begin(), pc.raised.end(), 0x23));
    }

    std::array<std::uint8_t, bda::kSize> bytes{};
    BiosDataArea data{bytes.data()};
    PcBeneathDos pc;
    KeyboardBios keyboard{data, pc};
    PrinterPort printer;
    Dos dos{keyboard,
            printer,
            pc,
            {.desqview = false, .heapStart = 0x1000, .heapLimit = 0x10000, .keyTestCost = 7}};
};

int handlerCalls = 0;
void countBreak() {
    ++handlerCalls;
}

TEST(Dos, CtrlCAndCtrlBreakRaiseTheBreakOnceAndLeaveNothingToRead) {
    struct Case {
        const char* what;
        void (*input)(DosAlone&);
        int breaksAtFirstCheck;
        int keyLeft;  // what the console reads then; -1: nothing waits
        int breaks;   // after the console has looked again
    };
    const Case cases[] = {
        {"Ctrl-C", [](DosAlone& d) { d.keyboard.store(0x2E, 0x03); }, 1, -1, 1},
        {"Ctrl-C before a key",
         [](DosAlone& d) {
             d.keyboard.store(0x2E, 0x03);
             d.keyboard.store(0x1E, 'a');
         },
         1, 'a', 1},
        {"a key before Ctrl-C",  // the break comes when Ctrl-C reaches the head
         [](DosAlone& d) {
             d.keyboard.store(0x1E, 'a');
             d.keyboard.store(0x2E, 0x03);
         },
         0, 'a', 1},
        {"code 3 typed on the keypad", [](DosAlone& d) { d.keyboard.store(0x00, 0x03); }, 0, 0x03,
         0},
        {"Ctrl-Break",  // the buffer emptied, and its zero word swallowed
         [](DosAlone& d) {
             d.keyboard.store(0x1E, 'a');
             d.keyboard.ctrlBreak();
             d.dos.noteCtrlBreak();
         },
         1, -1, 1},
        {"a forced break",
         [](DosAlone& d) {
             d.keyboard.store(0x1E, 'a');
             d.dos.forceBreak();
         },
         1, 'a', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosAlone d;
        d.pc.hostPresent = false;
        handlerCalls = 0;
        d.dos.setBreakHandler(countBreak);
        c.input(d);
        const bool waiting = d.dos.keyWaiting();
        EXPECT_EQ(d.breaksRaised(), c.breaksAtFirstCheck);
        EXPECT_EQ(waiting, c.keyLeft >= 0);
        if (waiting) {
            EXPECT_EQ(d.dos.readKey(), c.keyLeft);
        }
        EXPECT_FALSE(d.dos.keyWaiting());
        EXPECT_EQ(d.breaksRaised(), c.breaks);
        EXPECT_EQ(handlerCalls, c.breaks);
        EXPECT_FALSE(d.dos.breakForced());
    }
}

TEST(Dos, ABreakWithoutAHandlerEndsTheProgramUnlessIgnored) {
    DosAlone d;
    d.dos.noteCtrlBreak();
    try {
        d.dos.keyWaiting();
        ADD_FAILURE() << "the break did not end the program";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }

    DosAlone ignoring;
    ignoring.dos.ignoreBreak();
    ignoring.dos.noteCtrlBreak();
    ignoring.pc.hostPresent = false;
    EXPECT_FALSE(ignoring.dos.keyWaiting());
    EXPECT_EQ(ignoring.breaksRaised(), 1);  // raised, and DOS's handler let it pass
    // A handler set later takes the breaks again.
    handlerCalls = 0;
    ignoring.dos.setBreakHandler(countBreak);
    ignoring.dos.noteCtrlBreak();
    ignoring.dos.keyWaiting();
    EXPECT_EQ(handlerCalls, 1);
}

TEST(Dos, TheConsoleWaitsForTheHostAndNeverWhenThereIsNone) {
    DosAlone d;
    d.pc.onPoll = [&] {
        if (d.pc.polls == 3) d.keyboard.store(0x48, 0x00);  // an extended key, on the third poll
    };
    EXPECT_FALSE(d.dos.keyWaiting());  // one look, one poll
    EXPECT_EQ(d.pc.polls, 1);
    EXPECT_EQ(d.dos.readKey(), 0);  // waits through polls for the key: 0, then its scan code
    EXPECT_EQ(d.pc.polls, 3);
    EXPECT_TRUE(d.dos.keyWaiting());
    EXPECT_EQ(d.dos.readKey(), 0x48);
    EXPECT_EQ(d.pc.spent, 4 * 7u);  // each test and read is an entry point of its own cost

    DosAlone alone;
    alone.pc.hostPresent = false;
    EXPECT_EQ(alone.dos.readKey(), 0);  // no input can ever come: no wait for ever
    EXPECT_EQ(alone.pc.polls, 1);
}

TEST(Dos, Int21hFunctions) {
    DosAlone d;
    Regs set;
    set.ax = 0x251C;
    set.ds = 0x1234;
    set.dx = 0x0056;
    d.dos.handleInterrupt(set);
    Regs get;
    get.ax = 0x351C;
    d.dos.handleInterrupt(get);
    EXPECT_EQ((FarPtr{get.bx, get.es}), (FarPtr{0x0056, 0x1234}));

    Regs version;
    version.ax = 0x3000;
    d.dos.handleInterrupt(version);
    EXPECT_EQ(version.al(), 5);

    Regs desqview;  // not running under DESQview: an impossible date
    desqview.ax = 0x2B01;
    desqview.cx = 0x4445;
    desqview.dx = 0x5351;
    d.dos.handleInterrupt(desqview);
    EXPECT_EQ(desqview.al(), 0xFF);

    Regs unknown;
    unknown.ax = 0x3900;
    d.dos.handleInterrupt(unknown);
    EXPECT_TRUE(unknown.carry);
}

TEST(Dos, TheProgramsEndClosesItsFiles) {
    const auto path =
        std::filesystem::temp_directory_path() / ("qx2-dos-test-" + std::to_string(::getpid()));
    { std::ofstream(path) << "data"; }
    DosAlone d;
    ASSERT_GE(d.dos.files().open(path.c_str(), platform::kOpenReadOnly), 0);
    ASSERT_EQ(d.dos.files().openCount(), 1);
    Regs exit;
    exit.ax = 0x4C03;
    try {
        d.dos.handleInterrupt(exit);
        ADD_FAILURE() << "function 4Ch returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 3);
    }
    EXPECT_EQ(d.dos.files().openCount(), 0);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qx2
