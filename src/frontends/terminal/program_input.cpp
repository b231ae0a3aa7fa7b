#include "frontends/terminal/program_input.h"

namespace qx2::terminal {

void ProgramInput::key(const KeyStroke& stroke, Nanoseconds now) {
    // Text keys are never taken for repeat: a word typed or pasted keeps its double letters.
    const bool extended = stroke.ascii == 0 || stroke.ascii == 0xE0;
    const bool again = extended && stroke.scanCode == lastKey_.scanCode &&
                       stroke.ascii == lastKey_.ascii && read_ != lastKeyRead_;
    queue_.key(stroke, again, now);
    lastKey_ = stroke;
    lastKeyRead_ = read_;
}

void ProgramInput::mouse(DriverPoint point, std::uint8_t buttons, std::uint8_t shift,
                         Machine& machine, Nanoseconds now) {
    machine.setShiftFlags(shift);
    if (!(point == pointer_)) {
        queue_.pointer(point.x, point.y);
        pointer_ = point;
    }
    if (buttons != buttons_) {
        queue_.buttons(buttons, now);
        buttons_ = buttons;
    }
}

}  // namespace qx2::terminal
