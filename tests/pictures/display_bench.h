// A virtual PC set up as the program leaves it after start-up (a text mode set, the display
// detected), with a host that watches the machine at a fixed interval of machine time and acts
// when the program waits for input.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "console/screen_state.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "program/program.h"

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

inline Personality personalityFor(Adapter adapter) {
    Personality p;
    p.adapter = adapter;
    return p;
}

struct DisplayBench {
    explicit DisplayBench(Adapter adapter, std::uint8_t textMode = 3)
        : machine(personalityFor(adapter), std::make_unique<VirtualClock>()) {
        Machine::setCurrent(&machine);
        resetProgramState();
        Regs r;
        r.ax = textMode;
        platform::interrupt(0x10, r);
        detectDisplay();
    }
    ~DisplayBench() {
        machine.setHost(nullptr);
        resetProgramState();
        Machine::setCurrent(nullptr);
    }
    DisplayBench(const DisplayBench&) = delete;
    DisplayBench& operator=(const DisplayBench&) = delete;

    std::uint32_t textBase() const { return screenState.videoSegment * 16u; }
    std::vector<std::uint8_t> textMemory(std::uint32_t offset, std::size_t count) const {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = machine.readByte(textBase() + offset + static_cast<std::uint32_t>(i));
        }
        return bytes;
    }

    Machine machine;
};

}  // namespace qx2::pictures_test
