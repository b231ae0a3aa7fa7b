// A virtual PC set up as the program leaves it after start-up (a text mode set, the display
// detected), with a host that watches the machine at a fixed interval of machine time and acts
// when the program waits for input.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/screen_state.h"
#include "platform/platform.h"
#include "support/session_machine.h"

namespace qx2::pictures_test {

class WatchingHost : public Host {
public:
    // Called at the first entry point after every `interval` of machine time.
    std::function<void(Machine&)> onSample;
    Nanoseconds interval = 50'000;
    // Called whenever the program asks for input and none is waiting.
    std::function<void(Machine&)> onIdle;

    void attach(Machine& machine) {
        machine.setHost(this);
        machine.setHostDeadline(machine.now() + interval);
    }
    void inputIdle(Machine& machine, bool) override {
        if (onIdle) onIdle(machine);
    }
    void deadlineReached(Machine& machine) override {
        if (onSample) onSample(machine);
        machine.setHostDeadline(machine.now() + interval);
    }
};

struct DisplayBench : testing::SessionMachine {
    explicit DisplayBench(Adapter adapter, std::uint8_t textMode = 3)
        : SessionMachine(testing::personalityFor(adapter)) {
        Regs r;
        r.ax = textMode;
        platform::interrupt(0x10, r);
        detectDisplay();
    }
    std::uint32_t textBase() const { return screenState.videoSegment * 16u; }
    std::vector<std::uint8_t> textMemory(std::uint32_t offset, std::size_t count) const {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = machine.readByte(textBase() + offset + static_cast<std::uint32_t>(i));
        }
        return bytes;
    }
};

}  // namespace qx2::pictures_test
