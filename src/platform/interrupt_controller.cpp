/*
 * Keeps requests, service and mask as one bit per line; a request moves from requests_ to
 * inService_ on acknowledge and leaves at the end of interrupt.
 */
#include "platform/interrupt_controller.h"

namespace qx2 {

void InterruptController::request(int line) {
    requests_ |= bit(line);
}

bool InterruptController::accepts(int line) const {
    return !(mask_ & bit(line)) && !(inService_ & bit(line));
}

bool InterruptController::acknowledge(int line) {
    if (!(requests_ & bit(line)) || !accepts(line)) return false;
    requests_ &= static_cast<std::uint8_t>(~bit(line));
    inService_ |= bit(line);
    return true;
}

void InterruptController::beginService(int line) {
    inService_ |= bit(line);
}

void InterruptController::endOfInterrupt() {
    for (int line = 0; line < 8; ++line) {
        if (inService_ & bit(line)) {
            endOfInterrupt(line);
            return;
        }
    }
}

void InterruptController::endOfInterrupt(int line) {
    inService_ &= static_cast<std::uint8_t>(~bit(line));
}

void InterruptController::writeCommand(std::uint8_t value) {
    if (value == 0x20) {
        endOfInterrupt();
    } else if ((value & 0x18) == 0x08 && (value & 0x02)) {  // OCW3 with its read-register bit
        // 0x0B selects the in-service register, 0x0A the requests.
        readInService_ = (value & 0x01) != 0;
    }
}

}  // namespace qx2
