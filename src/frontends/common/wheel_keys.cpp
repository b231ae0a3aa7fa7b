/*
 * Converts wheel movement into key strokes, carrying the unused fraction to the next call: turns
 * of 0.5 and 0.75 give three Up and leave 0.25.
 */
#include "frontends/common/wheel_keys.h"

namespace qx2 {

std::vector<KeyStroke> WheelKeys::turn(float notches) {
    if ((notches > 0 && rest_ < 0) || (notches < 0 && rest_ > 0)) rest_ = 0;
    rest_ += notches;
    const int whole = static_cast<int>(rest_);
    rest_ -= static_cast<float>(whole);
    std::vector<KeyStroke> strokes;
    const auto stroke = keyFromName(whole > 0 ? "Up" : "Down");
    if (!stroke) return strokes;
    for (int i = 0; i < kStrokesPerNotch * (whole > 0 ? whole : -whole); ++i) strokes.push_back(*stroke);
    return strokes;
}

}  // namespace qx2
