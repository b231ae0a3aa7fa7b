// An InputWait for devices tested alone: counts what they ask and may give input on a poll.
#pragma once

#include <functional>

#include "platform/input_wait.h"

namespace qx2::testing {

struct FakeInputWait final : InputWait {
    bool pollForInput() override {
        ++polls;
        if (onPoll) onPoll();
        return hostPresent;
    }
    void noteActivity() override { ++activity; }

    bool hostPresent = true;
    std::function<void()> onPoll;
    int polls = 0;
    int activity = 0;
};

}  // namespace qx2::testing
