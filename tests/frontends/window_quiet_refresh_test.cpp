// While the program waits quietly, the coming refresh is drawn ahead only when nothing can
// change it before it comes.
#include <gtest/gtest.h>

#include "frontends/common/quiet_refresh.h"

namespace qx2 {
namespace {

TEST(QuietRefresh, DrawnAheadOnlyWhenNothingComesFirst) {
    constexpr Nanoseconds kRefresh = 100'000'000;
    constexpr Nanoseconds kNever = ~Nanoseconds{0};
    struct Case {
        const char* what;
        Nanoseconds nextTick, nextEvent;
        bool drawnNow;
    };
    for (const Case c : {
             Case{"the refresh is the next event", kRefresh + 40'000'000, kRefresh, true},
             Case{"a tick right after it", kRefresh + 1, kRefresh, true},
             // The tick's handler runs before the refresh is latched and may write the screen.
             Case{"a tick at its very moment", kRefresh, kRefresh, false},
             Case{"a tick before it", kRefresh - 5'000'000, kRefresh - 5'000'000, false},
             // A mouse event due first calls the program's handler, which may draw.
             Case{"a mouse event before it", kRefresh + 40'000'000, kRefresh - 1, false},
             // No deadline armed for it (refreshes held): still nothing before it.
             Case{"nothing at all before it", kRefresh + 40'000'000, kNever, true},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refreshComesFirst(kRefresh, c.nextTick, c.nextEvent), c.drawnNow);
    }
}

}  // namespace
}  // namespace qx2
