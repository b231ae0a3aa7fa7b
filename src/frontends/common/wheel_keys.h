// The mouse wheel scrolls as the arrow keys do, in every front end: the PC mouse of the time had
// no wheel, and the reader scrolls with Up and Down.
#pragma once

#include <vector>

#include "frontends/common/keys.h"

namespace qx2 {

// Each notch away from the user is three Up keystrokes, each towards the user three Down.
// Wheels that turn in fractions of a notch add up until a whole one is reached; turning back
// starts afresh.
class WheelKeys {
public:
    static constexpr int kStrokesPerNotch = 3;
    // `notches`: how far the wheel turned, positive away from the user.
    std::vector<KeyStroke> turn(float notches);

private:
    float rest_ = 0;
};

}  // namespace qx2
