// A virtual PC for the menu tests, with a host that plays a list of user actions one at a time,
// each once the program has gone quiet waiting for input and has looked at least once at what the
// previous action did (as a person would: never in the middle of a drawing or a keyboard flush,
// and never faster than the program follows).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen_state.h"
#include "frontends/common/keys.h"
#include "menus/menu_tables.h"
#include "menus/menus.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "program/program.h"
#include "services/startup_flags.h"

namespace qx2::testing {

using Step = std::function<void(Machine&)>;

// Thrown when the program still waits for input after the last step: the test has gone wrong,
// and this ends it instead of letting the program wait forever.
struct ScriptEnded {};

class ScriptHost final : public Host {
public:
    void inputIdle(Machine& machine, bool quiet) override {
        idlePolls_ = quiet ? idlePolls_ + 1 : 0;
        if (idlePolls_ < 2) return;
        idlePolls_ = 0;
        if (steps.empty()) throw ScriptEnded{};
        Step step = std::move(steps.front());
        steps.pop_front();
        step(machine);
    }
    void deadlineReached(Machine&) override {}

    std::deque<Step> steps;

private:
    int idlePolls_ = 0;
};

inline Step key(std::string_view name) {
    const auto stroke = keyFromName(name);
    EXPECT_TRUE(stroke.has_value()) << name;
    const KeyStroke k = stroke.value_or(KeyStroke{});
    return [k](Machine& m) { m.pressKey(k.scanCode, k.ascii); };
}

// A character straight from the keyboard, as its code.
inline Step character(std::uint8_t ascii) {
    return [ascii](Machine& m) { m.pressKey(0x39, ascii); };
}

// The pointer to the middle of a text cell (80x25 with the 8x16 VGA font).
inline Step cell(int column, int row) {
    return [column, row](Machine& m) { m.moveMouse(column * 8 + 4, row * 16 + 8); };
}
inline Step press() {
    return [](Machine& m) { m.setMouseButtons(1); };
}
inline Step release() {
    return [](Machine& m) { m.setMouseButtons(0); };
}
// Something to look at while the program waits; gives no input.
inline Step check(std::function<void()> look) {
    return [look = std::move(look)](Machine&) { look(); };
}

inline std::vector<Step> keys(std::initializer_list<std::string_view> names) {
    std::vector<Step> steps;
    for (auto name : names) steps.push_back(key(name));
    return steps;
}

// Names parameterised cases after their `name` field.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

inline Personality vgaWithMouse() { return Personality{}; }
inline Personality vgaWithoutMouse() {
    Personality p;
    p.mouseDriver = false;
    return p;
}

// The whole text screen: 2000 cells, character then attribute.
inline std::vector<std::uint8_t> screenBytes() {
    std::vector<std::uint8_t> bytes(4000);
    for (std::uint16_t i = 0; i < 4000; ++i) {
        bytes[i] = platform::peekByte(screenState.screen.segment, i);
    }
    return bytes;
}
inline std::uint8_t charAt(int row, int column) {
    return platform::peekByte(screenState.screen.segment,
                              static_cast<std::uint16_t>((row * 80 + column) * 2));
}
inline std::uint8_t attrAt(int row, int column) {
    return platform::peekByte(screenState.screen.segment,
                              static_cast<std::uint16_t>((row * 80 + column) * 2 + 1));
}
// The characters of cells (row, column) onwards, `count` of them.
inline std::string textAt(int row, int column, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += static_cast<char>(charAt(row, column + k));
    return text;
}

// The program started as far as the menus need: display detected, blinking off, tables linked.
// The text palette counts as faded in, unless a test asks otherwise.
class MenuBench {
public:
    explicit MenuBench(const Personality& personality = vgaWithMouse())
        : machine(personality, std::make_unique<VirtualClock>()) {
        Machine::setCurrent(&machine);
        resetProgramState();
        machine.setHost(&host);
        detectDisplay();
        disableBlink();
        linkMenuTables();
        fadeInDone = 1;
    }
    ~MenuBench() {
        machine.setHost(nullptr);
        Machine::setCurrent(nullptr);
    }
    MenuBench(const MenuBench&) = delete;
    MenuBench& operator=(const MenuBench&) = delete;

    void play(std::vector<Step> steps) {
        for (auto& s : steps) host.steps.push_back(std::move(s));
    }
    void play(Step step) { host.steps.push_back(std::move(step)); }

    // The menus as the main loop runs them, after the main screen.
    std::int16_t runMenusOnMainScreen() {
        drawMainScreen();
        return runMenus(&theMenuBar(), theMenuBarItems(), pullDownTable, pullDownItemTables);
    }

    Machine machine;
    ScriptHost host;
};

}  // namespace qx2::testing
