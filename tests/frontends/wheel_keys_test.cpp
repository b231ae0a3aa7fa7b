// The wheel's keystrokes, shared by the window and the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "frontends/common/wheel_keys.h"

namespace qx2 {
namespace {

// Scan code in the high byte and ASCII in the low one, so one comparison checks both: 0x48 with 0
// gives 0x4800.
std::uint16_t wordOf(const KeyStroke& stroke) {
    return static_cast<std::uint16_t>(stroke.scanCode << 8 | stroke.ascii);
}

TEST(WheelKeys, NotchesGiveThreeArrowStrokesEach) {
    const struct {
        const char* what;
        std::vector<float> turns;
        int last;  // strokes from the last turn: positive Up, negative Down
    } cases[] = {
        {"a notch away", {1}, 3},
        {"a notch towards", {-1}, -3},
        {"two notches at once", {2}, 6},
        {"halves add up", {0.5f, 0.5f}, 3},
        {"a half alone", {0.5f}, 0},
        {"turning back starts afresh", {0.75f, -0.5f}, 0},
        {"then a whole notch back", {0.75f, -0.5f, -0.5f}, -3},
        {"the rest of a fraction stays", {1.5f, 0.5f}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, because a fraction left by one turn counts towards the next.
        WheelKeys wheel;
        std::vector<KeyStroke> strokes;
        // Only the last turn's strokes are kept: in {1.5, 0.5} the first gives three, and its
        // leftover half completes the second's notch.
        for (float turn : c.turns) strokes = wheel.turn(turn);
        ASSERT_EQ(static_cast<int>(strokes.size()), c.last < 0 ? -c.last : c.last);
        // With last at 0 the list is empty, so neither arrow is compared.
        for (const KeyStroke& stroke : strokes) EXPECT_EQ(wordOf(stroke), c.last > 0 ? 0x4800 : 0x5000);
    }
}

}  // namespace
}  // namespace qx2
