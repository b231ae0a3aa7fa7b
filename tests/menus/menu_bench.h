// A virtual PC for the menu tests, its host the script player: user actions played one at a time,
// each once the program has gone quiet waiting for input (as a person would: never in the middle
// of a drawing or a keyboard flush, and never faster than the program follows).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "console/screen_state.h"
#include "frontends/common/keys.h"
#include "menus/menu_tables.h"
#include "menus/menus.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "services/startup_flags.h"
#include "support/scripted_session.h"

namespace qx2::testing {

// One user action in the script language, a look at the machine while the program waits, or
// an input of the test's own making.
struct Step {
    Step(std::string scriptLine) : line(std::move(scriptLine)) {}
    template <class Input>
    requires std::is_invocable_v<Input, Machine&> Step(Input input)
        : action(std::move(input)), givesInput(true) {}

    std::string line;
    std::function<void(Machine&)> action;
    bool givesInput = false;
};

inline Step key(std::string_view name) {
    EXPECT_TRUE(keyFromName(name).has_value()) << name;
    return Step("key " + std::string(name));
}

// A character straight from the keyboard, as its code page 437 code.
inline Step character(std::uint8_t code) {
    return Step("type " + cp437::toUtf8(code));
}

// The pointer to the middle of a text cell.
inline Step cell(int column, int row) {
    return Step("cell " + std::to_string(column) + " " + std::to_string(row));
}
inline Step press() {
    return Step("press left");
}
inline Step release() {
    return Step("release left");
}
// Something to look at while the program waits; gives no input.
inline Step check(std::function<void()> look) {
    Step step("");
    step.action = [look = std::move(look)](Machine&) { look(); };
    return step;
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

inline Personality vgaWithMouse() {
    return Personality{};
}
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
class MenuBench : public ScriptedSession {
  public:
    explicit MenuBench(const Personality& personality = vgaWithMouse())
        : ScriptedSession(personality) {
        detectDisplay();
        disableBlink();
        linkMenuTables();
        fadeInDone = 1;
    }
    void play(std::vector<Step> steps) {
        for (auto& s : steps) play(std::move(s));
    }
    void play(Step step) {
        if (step.givesInput) {
            player.give(std::move(step.action));
        } else if (step.action) {
            player.then(std::move(step.action));
        } else {
            player.play(step.line);
        }
    }

    // The menus as the main loop runs them, after the main screen.
    std::int16_t runMenusOnMainScreen() {
        drawMainScreen();
        return runMenus(&theMenuBar(), theMenuBarItems(), pullDownTable, pullDownItemTables);
    }
};

}  // namespace qx2::testing
