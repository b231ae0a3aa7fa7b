#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>

#include "frontends/window/stop_signals.h"

namespace qx2 {
namespace {

volatile sig_atomic_t gHandled = 0;

// Stands in for SDL's handler, which sets itself up again with signal() each time.
extern "C" void rearmingHandler(int sig) {
    gHandled = gHandled + 1;
    signal(sig, rearmingHandler);
}

// Sets `sig`'s handler for a test and puts the one before back afterwards.
class HandlerForTest {
  public:
    HandlerForTest(int sig, void (*handler)(int)) : sig_(sig) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, &before_);
        gHandled = 0;
    }
    ~HandlerForTest() { sigaction(sig_, &before_, nullptr); }
    HandlerForTest(const HandlerForTest&) = delete;
    HandlerForTest& operator=(const HandlerForTest&) = delete;

  private:
    int sig_;
    struct sigaction before_ {};
};

void (*currentHandler(int sig))(int) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

TEST(StopSignalNote, NotesEachSignalAndPassesItOnToTheHandlerBefore) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        HandlerForTest sdl(sig, rearmingHandler);
        {
            StopSignalNote note;
            EXPECT_FALSE(note.take());
            raise(sig);
            EXPECT_TRUE(note.take());
            EXPECT_EQ(gHandled, 1);
            EXPECT_FALSE(note.take()) << "a signal is taken once";
            // The handler before set itself up again in its place: the next one is noted too.
            raise(sig);
            EXPECT_TRUE(note.take());
            EXPECT_EQ(gHandled, 2);
        }
        EXPECT_EQ(currentHandler(sig), rearmingHandler) << "the handler before is back";
        raise(sig);
        EXPECT_EQ(gHandled, 3);
    }
}

TEST(StopSignalNote, AnIgnoredSignalStaysIgnored) {
    HandlerForTest ignored(SIGTERM, SIG_IGN);
    StopSignalNote note;
    EXPECT_EQ(currentHandler(SIGTERM), SIG_IGN);
    raise(SIGTERM);
    EXPECT_FALSE(note.take());
}

TEST(StopSignalNote, ASignalNobodyHandlesStillEndsTheProgram) {
    EXPECT_EXIT(
        {
            HandlerForTest plain(SIGTERM, SIG_DFL);
            StopSignalNote note;
            raise(SIGTERM);
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace qx2
