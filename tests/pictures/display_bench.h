// A virtual PC set up as the program leaves it after start-up (a text mode set, the display
// detected), and the script player set to watch the machine at a fixed interval of machine time
// and to act when the program waits for input.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/screen_state.h"
#include "frontends/headless/script_player.h"
#include "platform/platform.h"
#include "support/session_machine.h"

namespace qx2::pictures_test {

class WatchingHost {
  public:
    // Called at the first entry point after every `interval` of machine time.
    std::function<void(Machine&)> onSample;
    Nanoseconds interval = 50'000;
    // Called whenever the program asks for input and none is waiting.
    std::function<void(Machine&)> onIdle;

    // Makes the script player the machine's host: it watches, and while the program waits it
    // only lets the machine's own time pass until the call under test returns.
    void attach(Machine& machine) {
        player_.onPoll = [this](Machine& m) {
            if (onIdle) onIdle(m);
        };
        player_.until([](const Machine&) { return false; }, "the call under test to return");
        player_.watch(machine, interval, [this](Machine& m) {
            if (onSample) onSample(m);
        });
        machine.setHost(&player_);
    }

  private:
    ScriptPlayer player_;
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
