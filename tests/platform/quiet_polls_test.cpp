// Telling a program that waits for input from one that polls while it works.
#include "platform/quiet_polls.h"

#include <gtest/gtest.h>

#include <string>

namespace qx2 {
namespace {

TEST(QuietPolls, WaitingIsTwoPollsInARowWithNothingDoneBetween) {
    // p: a poll, a: the program does something, r: input given that it has yet to take. The
    // answer of each poll, in order.
    struct Case {
        const char* events;
        const char* answers;
    };
    const Case cases[] = {
        {"pp", "-w"},
        {"ppp", "-ww"},
        {"apapap", "---"},  // an animation: work between every two polls
        {"ppappp", "-w--w"},  // work ends the wait: two quiet polls again
        {"pprpp", "-w-w"},  // given input: the next poll does not wait yet
        {"prp", "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        QuietPolls polls;
        std::string answers;
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'p') answers += polls.poll() ? 'w' : '-';
            if (*e == 'a') polls.activity();
            if (*e == 'r') polls.restart();
        }
        EXPECT_EQ(answers, c.answers);
    }
}

}  // namespace
}  // namespace qx2
