/*
 * Scrolls a 63-character greeting through 20 cells of the top row, one cell per timer interrupt.
 * Installing keeps the old 08h vector and puts the tick in its place; the tick calls that old
 * handler first, then redraws the window from the step counter. Clearing the enable flag freezes
 * the text but not the chaining.
 */
#include "services/marquee.h"

#include "console/screen_state.h"
#include "platform/platform.h"

namespace qx2 {

volatile std::uint8_t marqueeEnabled = 1;
std::uint16_t marqueeStep = 0;

namespace {

constexpr char kMessage[63] = {'C', 'o', 'p', 'p', 'e', 'r', ' ', 'M', 'e', 'a', 'd', 'o', 'w',
                               ' ', 'p', 'r', 'e', 's', 'e', 'n', 't', 's', ' ', 'T', 'h', 'e',
                               ' ', 'H', 'o', 'l', 'l', 'o', 'w', ' ', 'L', 'a', 'n', 't', 'e',
                               'r', 'n', ' ', '-', ' ', 'I', 's', 's', 'u', 'e', ' ', '#', '2',
                               '.', '.', '.', '.', '.', 'E', 'n', 'j', 'o', 'y', '!'};
constexpr std::uint16_t kWindowOffset = 54;  // row 0, column 27
constexpr std::uint8_t kAttribute = 0x8F;

FarPtr keptVector{};
bool hookInstalled = false;

void marqueeTick(Regs&) {
    platform::callInterruptHandler(keptVector);
    if (marqueeEnabled != 0) {
        const int step = marqueeStep;
        for (int k = 0; k < 20; ++k) {
            // Text enters from the right: at step 0 only k = 19 reaches the message (j = 0, the
            // 'C'); at step 81 only k = 0 does (j = 62, the '!').
            const int j = step - 19 + k;
            const std::uint8_t ch =
                (j >= 0 && j <= 62) ? static_cast<std::uint8_t>(kMessage[j]) : 0x20;
            platform::pokeWord(screenState.videoSegment,
                               static_cast<std::uint16_t>(kWindowOffset + 2 * k),
                               makeWord(kAttribute, ch));
        }
        // Step 82 would draw blanks only, so the count wraps there.
        if (++marqueeStep > 81) marqueeStep = 0;
    }
}

// DOS's set-vector call for the timer interrupt (08h).
void setTimerVector(FarPtr handler) {
    Regs r;
    r.ax = 0x2508;
    r.ds = handler.segment;
    r.dx = handler.offset;
    platform::interrupt(0x21, r);
}

}  // namespace

void installTimerHook() {
    Regs r;
    r.ax = 0x3508;
    platform::interrupt(0x21, r);
    // Stored before the new vector is set, because the very first tick already calls through it.
    keptVector = FarPtr{r.bx, r.es};
    setTimerVector(platform::codeAddress(marqueeTick));
    hookInstalled = true;
}

void removeTimerHook() {
    if (!hookInstalled) return;
    setTimerVector(keptVector);
    hookInstalled = false;
}

void resetMarqueeState() {
    marqueeEnabled = 1;
    marqueeStep = 0;
    keptVector = {};
    hookInstalled = false;
}

}  // namespace qx2
