// The script player as the program's host: what a program sees of a script, and when.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scripted_session.h"

namespace qx2 {
namespace {

using testing::ScriptedSession;

// Plays scripts to a program and checks what the program notices and at what machine time. Each
// test body acts as that program: it queues steps on the player, then asks for keys, reads the
// mouse or works without asking, and these calls are what move the script along. Times are in
// nanoseconds of the machine's clock, so results do not hang on the speed of the computer running
// the tests.
constexpr Nanoseconds kMs = 1'000'000;

// Function 3 returns the buttons in BX, bit 0 for left and bit 1 for right. Calling it also lets
// the script advance, which the loops waiting for a press depend on.
std::uint16_t heldButtons() {
    Regs r;
    r.ax = 3;
    platform::interrupt(0x33, r);
    return r.bx;
}

void resetMouse() {
    Regs r;
    r.ax = 0;
    platform::interrupt(0x33, r);
}

// Works without asking for input for `duration`, as a program drawing or pausing does.
void work(const Machine& machine, Nanoseconds duration) {
    // busyWait counts iterations, not time. At 250 ns each, 200 ms would be 800,000 iterations.
    // The division rounds down, so the work can fall short by less than one iteration.
    platform::busyWait(
        static_cast<std::uint32_t>(duration / machine.personality().busyIterationNs));
}

TEST(ScriptPlayer, KeysComeOneAtAWaitAndLooksSeeWhatCameBefore) {
    ScriptedSession pc;
    std::vector<std::uint8_t> read;
    std::size_t readAtLook = 0;
    // The look runs after both letters have been read, hence the count of 2. The Enter that
    // follows is pressed by the last step and ends the reading loop.
    pc.player.play("type ab")
        .then([&](Machine&) { readAtLook = read.size(); })
        .give([](Machine& m) { m.pressKey(0x1C, 0x0D); });
    while (read.empty() || read.back() != 0x0D) read.push_back(platform::readKey());
    EXPECT_EQ(read, (std::vector<std::uint8_t>{'a', 'b', 0x0D}));
    EXPECT_EQ(readAtLook, 2u);
    EXPECT_TRUE(pc.player.finished());
}

// A hand holds the button for the pause after the press, timed from the press, and lets go
// when the pause ends even if the program is busy then.
TEST(ScriptPlayer, APauseAfterAPressIsHeldFromThePressOn) {
    struct Case {
        const char* script;
        std::uint16_t heldAfterWork;
    };
    // Pauses of 50 and 150 ms end within the 200 ms of work, so the button is up afterwards. The
    // pause of 500 ms outlasts it, and the left button's bit is still set.
    const Case cases[] = {
        {"press left\nwait 50ms\nrelease left", 0},
        {"press left\nwait 500ms\nrelease left", 1},
        {"press right\nwait 150ms\nrelease right", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedSession pc;
        resetMouse();
        pc.player.play(c.script);
        while (heldButtons() == 0) {
        }
        work(pc.machine, 200 * kMs);
        EXPECT_EQ(heldButtons(), c.heldAfterWork);
    }
}

TEST(ScriptPlayer, KeysAfterAPauseWaitForTheProgram) {
    ScriptedSession pc;
    resetMouse();
    pc.player.play("press left\nwait 50ms\nkey A");
    while (heldButtons() == 0) {
    }
    // The pause is over after 50 of these 200 ms, yet unlike a release, the key is held back until
    // the program asks for one.
    work(pc.machine, 200 * kMs);
    EXPECT_FALSE(platform::keyWaiting()) << "the key went in while the program was busy";
    EXPECT_EQ(platform::readKey(), 'A');
}

TEST(ScriptPlayer, ARunThatOutlivesItsScriptEnds) {
    struct Case {
        const char* name;
        std::function<void(ScriptPlayer&)> script;
        std::string message;
        Nanoseconds atLeast;  // machine time when the run ends
    };
    const Case cases[] = {
        {"nothing", [](ScriptPlayer&) {}, "the script ended while the program was still running",
         0},
        {"one key", [](ScriptPlayer& p) { p.play("key Esc"); },
         "the script ended while the program was still running", 0},
        {"a hold for what never shows",
         [](ScriptPlayer& p) { p.until([](const Machine&) { return false; }, "the moon"); },
         "still waiting for the moon", 60'000 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSession pc;
        c.script(pc.player);
        std::string message;
        try {
            // This loop has no exit but the exception, which readKey lets through once the player
            // gives up.
            for (;;) platform::readKey();
        } catch (const ScriptEnded& ended) {
            message = ended.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_GE(pc.machine.now(), c.atLeast);
    }
}

TEST(ScriptPlayer, ScriptTextThatDoesNotParseIsRefusedWithItsLines) {
    ScriptPlayer player;
    try {
        // The first line is valid and the other two are not. Both mistakes must be reported at
        // once, and the valid key must not be queued either.
        player.play("key Enter\nkey Nowhere\npress thumb\n");
        FAIL() << "no error";
    } catch (const ScriptSyntaxError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("line 2: unknown key 'Nowhere'"), std::string::npos) << what;
        EXPECT_NE(what.find("line 3: unknown button 'thumb'"), std::string::npos) << what;
    }
    EXPECT_TRUE(player.finished()) << "nothing of a refused script is kept";
}

// A watch samples at its interval of machine time while the program works.
TEST(ScriptPlayer, AWatchSamplesAtItsInterval) {
    ScriptedSession pc;
    std::vector<Nanoseconds> times;
    const Nanoseconds start = pc.machine.now();
    // Samples are stored relative to the start, since the session need not begin at time zero.
    pc.player.watch(pc.machine, 10 * kMs, [&](Machine& m) { times.push_back(m.now() - start); });
    work(pc.machine, 35 * kMs);
    // In 35 ms the samples fall due at 10, 20 and 30 ms; the fourth would be at 40. Each may come
    // up to 1 ms late but never early.
    ASSERT_EQ(times.size(), 3u);
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], (i + 1) * 10 * kMs);
        EXPECT_LT(times[i], (i + 1) * 10 * kMs + kMs);
    }
}

}  // namespace
}  // namespace qx2
