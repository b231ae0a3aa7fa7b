// Each subsystem's return to program start, so that one process can run the program more than
// once (the tests do). Defined by the subsystems.
#pragma once

namespace qx2 {

void resetMouseState();
void resetMenuState();
void resetReaderState();
void resetPictureState();

inline void resetSubsystemStates() {
    resetMouseState();
    resetMenuState();
    resetReaderState();
    resetPictureState();
}

}  // namespace qx2
