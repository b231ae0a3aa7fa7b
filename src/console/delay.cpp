#include "console/delay.h"

#include "platform/bios_data.h"
#include "platform/platform.h"

namespace qx2 {

TimerValue readTimer() {
    platform::disableInterrupts();
    platform::outPort(0x20, 0x0A);  // next read of port 20h: the interrupt request register
    platform::outPort(0x43, 0x00);  // latch channel 0
    const std::uint8_t requests = platform::inPort(0x20);
    const std::uint8_t low = platform::inPort(0x40);
    const std::uint8_t high = platform::inPort(0x40);
    const auto elapsed = static_cast<std::uint16_t>(65535 - makeWord(high, low));
    const std::uint8_t mask = platform::inPort(0x21);
    platform::outPort(0x21, 0xFF);
    std::uint16_t ticks = platform::peekWord(bda::kSegment, bda::kTickCount);
    platform::outPort(0x21, mask);
    platform::enableInterrupts();
    // A tick that has run the count over but not yet been counted by the BIOS.
    if ((requests & 0x01) && elapsed <= 255) ticks = static_cast<std::uint16_t>(ticks + 1);
    return (static_cast<TimerValue>(ticks) << 16) | elapsed;
}

void delayMs(std::uint16_t milliseconds) {
    const TimerValue start = readTimer();
    const TimerValue target = start + static_cast<TimerValue>(milliseconds) * 1193u;
    platform::waitingFor(static_cast<std::uint32_t>(milliseconds) * 1000u);
    do {
        platform::pollingPass();
    } while (readTimer() < target);
}

}  // namespace qx2
