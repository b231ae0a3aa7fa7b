// Start-up, the main loop's ends, shutdown and the break.
#include <gtest/gtest.h>

#include <functional>

#include "console/palette.h"
#include "console/screen_state.h"
#include "frontends/common/run_program.h"
#include "frontends/headless/script_player.h"
#include "platform/bios_data.h"
#include "platform/machine.h"
#include "services/marquee.h"
#include "services/startup_flags.h"
#include "support/personality.h"

namespace qx2 {
namespace {

using Step = std::function<void(Machine&)>;

// Builds a step that presses one key. The values are captured by copy because the step runs long
// after this call has returned.
Step key(std::uint8_t scan, std::uint8_t ascii) {
    return [=](Machine& m) { m.pressKey(scan, ascii); };
}
// Ends the program from the menus, so the tests use it as their last step. Alt combinations carry
// an ASCII code of 0; the scan code tells them apart.
const Step kAltE = key(0x12, 0);

// How a run ended and the text left on its screen. The status is the program's own, the one
// carried by a HostStop, or 3 when the script ran out first.
struct Outcome {
    int status = -1;
    std::string console;
};

// Plays the steps into the program as inputs, each when it waits, about a second apart.
Outcome runWith(Machine& machine, std::vector<Step> steps, std::vector<std::string> args = {}) {
    ScriptPlayer host;
    for (Step& step : steps) host.give(std::move(step)).play("wait 1s");
    Outcome run;
    try {
        run.status = runProgram(machine, host, args, /*echoScreen=*/false);
    } catch (const HostStop& stop) {
        run.status = stop.status;
    } catch (const ScriptEnded&) {
        // A value of its own for a program that was still running when the script ended, so that a
        // missed exit fails the tests that expect 0 or 1.
        run.status = 3;
    }
    run.console = machine.textScreenForConsole();
    return run;
}

// FarPtr takes the offset first: this is F000:FEA5, the timer handler in place before the program
// starts. The vector must point here again after a run, or timer ticks would go on calling the
// program's handler.
constexpr FarPtr kBiosTimer{0xFEA5, 0xF000};

// Interrupt 8, the timer, has its vector at 8 * 4 = 0x20, with the offset in the first word and
// the segment in the second.
FarPtr timerVector(const Machine& m) { return {m.readWord(0x20), m.readWord(0x22)}; }

TEST(CommandLine, HelpTextForAnythingButNovga) {
    // The option must match as a whole: a missing slash, a dash, a cut-off word or a character too
    // many leads to the help text, and so does an empty argument.
    for (const char* argument : {"novga", "/nov", "/novgax", "-novga", "/?", "/novga2", ""}) {
        Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
        // No keys are given, since the help text has to end the program by itself, with status 0
        // and the display untouched.
        const Outcome run = runWith(machine, {}, {argument});
        EXPECT_EQ(run.status, 0) << argument;
        EXPECT_NE(run.console.find("Type QX#2 /novga to force"), std::string::npos) << argument;
        EXPECT_NE(run.console.find("buying a new(er) computer."), std::string::npos);
        EXPECT_FALSE(machine.displayChangedSinceStart()) << argument;
        EXPECT_EQ(timerVector(machine), kBiosTimer);
    }
}

TEST(CommandLine, NovgaInAnyCaseAndLaterArgumentsIgnored) {
    for (std::vector<std::string> args : {std::vector<std::string>{"/novga"}, {"/NOVGA"}, {"/NoVgA", "junk"}}) {
        Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
        std::uint16_t seen = 0;
        const Outcome run = runWith(machine, {[&](Machine& m) {
                                              // Read from inside the run, at a moment when the
                                              // command line has been handled and the program is
                                              // waiting for input.
                                              seen = noVga;
                                              kAltE(m);
                                          }},
                                args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(seen, 1) << args[0];
    }
}

TEST(CommandLine, DesqviewRefusedEvenWithNovga) {
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/novga"}}) {
        Machine machine(testing::personalityFor(Adapter::vga, /*mouseDriver=*/true, /*desqview=*/true), std::make_unique<VirtualClock>());
        const Outcome run = runWith(machine, {}, args);
        EXPECT_EQ(run.status, 1);
        // Compares the whole console, so the refusal must be the sole text there; the help text or
        // a drawn screen would fail it.
        EXPECT_EQ(run.console, "   Don't try to run this magazine under DesqView!\n"
                               "   Change to \"pure\" DOS-mode and restart.\n\n");
        EXPECT_FALSE(machine.displayChangedSinceStart());
    }
}

TEST(StartUp, BranchesPerDisplay) {
    struct Case {
        Adapter adapter;
        std::vector<std::string> args;
        bool modeSet;          // text mode 3 set at start-up
        bool customPalette;    // the program's colours on the DAC when the menus wait
        int charHeight;
    };
    const Case cases[] = {
        {Adapter::vga, {}, false, true, 16},
        {Adapter::vga, {"/novga"}, false, false, 16},
        {Adapter::vgaMono, {}, true, false, 16},  // found in mode 7: no palette
        {Adapter::ega, {}, false, false, 14},  // no DAC: the colours stay the EGA's own
        {Adapter::cga, {}, true, false, 8},
        {Adapter::mda, {}, true, false, 14},
    };
    for (const Case& c : cases) {
        Machine machine(testing::personalityFor(c.adapter), std::make_unique<VirtualClock>());
        SCOPED_TRACE(adapterName(c.adapter));
        bool paletteSeen = false;
        std::uint16_t doneFlag = 0;
        std::uint8_t lastRow = 0;
        const Outcome run = runWith(machine, {[&](Machine& m) {
                                              const auto& dac = m.video().dac;
                                              // textPalette holds three bytes a colour, so entry
                                              // 45 is the first component of colour 15 (15 * 3)
                                              // and entry 5 the third of colour 1 (1 * 3 + 2).
                                              // dacIndexTable gives the DAC register behind each
                                              // colour. Checking two colours and two components
                                              // makes a chance match with the BIOS colours
                                              // unlikely.
                                              paletteSeen = dac[dacIndexTable[15]][0] == textPalette[45] &&
                                                            dac[dacIndexTable[1]][2] == textPalette[5];
                                              doneFlag = fadeInDone;
                                              lastRow = screenState.lastRow;
                                              kAltE(m);
                                          }},
                                c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(paletteSeen, c.customPalette);
        // Expected on every adapter, including those where no custom palette is loaded, so the
        // flag cannot be used to tell whether the colours were changed.
        EXPECT_EQ(doneFlag, 1);
        EXPECT_EQ(lastRow, 24);
        // The MDA alone ends in mode 7. The monochrome VGA also starts there but is switched to
        // mode 3 and stays in it.
        EXPECT_EQ(machine.bdaByte(bda::kVideoMode), c.adapter == Adapter::mda ? 7 : 3);
        EXPECT_EQ(timerVector(machine), kBiosTimer);
    }
}

TEST(StartUp, FiftyLinesComeBackToTwentyFive) {
    Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
    // Done before the program starts: 400 scan lines with an 8-line font make 50 rows, so the last
    // row would be 49 if start-up kept what it found.
    machine.videoBios().loadRomFont(8, 0, /*recalculate=*/true);  // 50 lines
    std::uint8_t lastRow = 0;
    runWith(machine, {[&](Machine& m) {
                lastRow = screenState.lastRow;
                kAltE(m);
            }});
    EXPECT_EQ(lastRow, 24);
}

TEST(Shutdown, CursorShapeAndModeRestored) {
    Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
    // A start line of 11 and an end line of 12 in one word. It is set before the run so that the
    // program has a shape to save and must put this very one back.
    machine.videoBios().setCursorShape(0x0B0C);
    const Outcome run = runWith(machine, {kAltE});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(machine.bdaWord(bda::kCursorEnd), 0x0B0C);
    EXPECT_EQ(machine.bdaByte(bda::kVideoMode), 3);
    // The colours were faded out before the mode set; the mode set brought the BIOS colours back.
    EXPECT_EQ(machine.video().dac[7], (std::array<std::uint8_t, 3>{0x2A, 0x2A, 0x2A}));
}

TEST(Break, CtrlCAndCtrlBreakEndTheProgramCleanly) {
    for (bool ctrlBreak : {false, true}) {
        Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
        const Outcome run = runWith(machine, {[&](Machine& m) {
                                    if (ctrlBreak) {
                                        m.breakAtNextEntry();
                                    } else {
                                        // Ctrl-C arrives as an ordinary key, the scan code of C
                                        // with ASCII 3, while Ctrl-Break goes through the
                                        // machine's break request. Both must lead to the same
                                        // clean end.
                                        m.pressKey(0x2E, 0x03);
                                    }
                                }});
        EXPECT_EQ(run.status, 0) << ctrlBreak;
        EXPECT_EQ(machine.bdaByte(bda::kVideoMode), 3);
        EXPECT_EQ(timerVector(machine), kBiosTimer);
        // A handler left installed would have the driver calling into a program that has ended.
        EXPECT_FALSE(machine.mouseHandlerInstalled());
    }
}

// Steps at set times of the virtual clock, whatever the program is doing.
struct TimedStep {
    Nanoseconds at;
    std::function<void(Machine&)> act;
};

// Watches the machine every millisecond and acts as each step's time comes; the script only
// lets time pass while the program waits.
void playAtTimes(ScriptPlayer& host, Machine& machine, std::vector<TimedStep> steps) {
    // Long enough to outlast the latest step, at 7030 ms, so the script does not run out before
    // the break has been asked for.
    host.play("wait 60s");
    // The lambda owns the steps and the index of the next one, which is why it is mutable. Several
    // steps that are due run in the same check. The list must be in order of time: a later step in
    // front would hold back the earlier ones behind it.
    host.watch(machine, 1'000'000, [steps = std::move(steps), next = std::size_t{0}](Machine& m) mutable {
        while (next < steps.size() && steps[next].at <= m.now()) steps[next++].act(m);
    });
}

TEST(Break, AForcedBreakEndsTheProgramWhereverItIs) {
    constexpr Nanoseconds kMs = 1'000'000;
    auto keyAt = [](Nanoseconds at, std::uint8_t scan, std::uint8_t ascii) {
        return TimedStep{at, [=](Machine& m) { m.pressKey(scan, ascii); }};
    };
    struct Case {
        const char* where;
        std::vector<TimedStep> before;
        Nanoseconds breakAt;
    };
    // The last case needs keys to reach its moment: Alt-A, Enter and, at 7000 ms, Esc. The break
    // comes 30 ms after Esc, while the transition is still running.
    const Case cases[] = {
        {"the start-up fade", {}, 100 * kMs},
        {"later in the start-up fade", {}, 700 * kMs},
        {"the menu bar's fade-in", {}, 1500 * kMs},
        {"the menus waiting for a key", {}, 6000 * kMs},
        {"an exit transition",
         {keyAt(4000 * kMs, 0x1E, 0), keyAt(5000 * kMs, 0x1C, 0x0D), keyAt(7000 * kMs, 0x01, 0x1B)},
         7030 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Machine machine(testing::personalityFor(Adapter::vga), std::make_unique<VirtualClock>());
        std::vector<TimedStep> steps = c.before;
        Nanoseconds requested = 0;
        // Appended last, so breakAt must not lie before the times of the keys. The captured
        // reference stays valid because the program runs within this pass of the loop.
        steps.push_back({c.breakAt, [&](Machine& m) {
                             requested = m.now();
                             m.breakAtNextEntry();
                         }});
        ScriptPlayer host;
        playAtTimes(host, machine, std::move(steps));
        int status = -1;
        try {
            status = runProgram(machine, host, {}, /*echoScreen=*/false);
        } catch (const HostStop& stop) {
            status = stop.status;
        } catch (const ScriptEnded&) {
            status = 3;
        }
        EXPECT_EQ(status, 0);
        // Zero means the break step did not run; the time difference below would then be measured
        // from the start of the clock and mean nothing.
        ASSERT_GT(requested, 0);
        // The break handler's own work (a mode set, the mouse reset) is all that is left.
        EXPECT_LT(machine.now() - requested, 20 * kMs);
        EXPECT_EQ(machine.bdaByte(bda::kVideoMode), 3);
        EXPECT_EQ(timerVector(machine), kBiosTimer);
        EXPECT_FALSE(machine.mouseHandlerInstalled());
    }
}

}  // namespace
}  // namespace qx2
