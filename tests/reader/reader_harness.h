// A virtual PC for the reader's tests, a host that plays a script of keys, mouse actions and
// pauses into it as the program asks for input, and helpers that build a small article in the
// machine's memory and read the text screen back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/machine.h"
#include "program/session.h"
#include "reader/article_record.h"

namespace qx2::test {

// The program went on asking for input after the script had run out, or while a step waited
// for something that did not come.
struct ScriptStuck : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScriptedHost final : public Host {
public:
    // A keystroke, pressed once the keyboard buffer is empty.
    ScriptedHost& key(std::uint8_t scanCode, std::uint8_t ascii);
    ScriptedHost& extended(std::uint8_t scanCode) { return key(scanCode, 0); }
    ScriptedHost& text(std::string_view characters);
    ScriptedHost& enter() { return key(0x1C, 0x0D); }
    ScriptedHost& esc() { return key(0x01, 0x1B); }
    // Lets `milliseconds` pass before the next step.
    ScriptedHost& wait(unsigned milliseconds);
    // The pointer onto text cell (column, row); the buttons held (bit 0 left, bit 1 right).
    ScriptedHost& mouseTo(int column, int row);
    ScriptedHost& buttons(std::uint8_t held);
    // Runs `action` the next time the program asks for input (to look at the screen).
    ScriptedHost& then(std::function<void(Machine&)> action);
    // Holds the script until `text` stands on the screen at (row, column).
    ScriptedHost& untilShown(int row, int column, std::string text);

    bool finished() const { return next_ == steps_.size(); }
    // Called at every request for input, before the script moves on.
    std::function<void(Machine&)> observer;

    void inputIdle(Machine& machine, bool quiet) override;
    void deadlineReached(Machine& machine) override;

private:
    // Plays the steps that are due: up to one keystroke, or up to the next pause.
    void advance(Machine& machine);

    struct Step {
        std::function<void(Machine&)> action;
        std::function<bool(Machine&)> ready;  // the step waits until this holds
        bool isKey = false;
        unsigned waitMs = 0;  // pause after the step
        std::string what;
    };
    ScriptedHost& add(Step step);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Nanoseconds waitUntil_ = 0;
    Nanoseconds lastIdleTime_ = ~Nanoseconds{0};
    unsigned idleWithoutProgress_ = 0;
};

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest();

    // Places `text` in conventional memory and describes it in `article` with the issue's
    // geometry (window rows 3-21 by columns 1-76, scroll bar in column 78), plain text, the
    // view at line 1; makes it the current article.
    void setText(std::string_view text);
    // "line 1\nline 2\n...line N" (no final line feed).
    static std::string numberedLines(int count);
    // Index of the first byte of line `line` of the placed text.
    std::size_t lineOffset(int line) const;
    // Moves the view of the current article to line `line` (lines counted from 1).
    void viewLine(int line);

    std::uint8_t charAt(int row, int column) const;
    std::uint8_t attributeAt(int row, int column) const;
    std::string rowText(int row, int column, int length) const;
    // The cursor position of page 0, as (row, column).
    std::pair<int, int> cursor() const;

    Machine machine;
    ScriptedHost host;
    ProgramSession session{machine, &host};
    ArticleRecord article{};
    std::string placedText;

    static constexpr std::uint16_t kTextSegment = 0x3000;
};

}  // namespace qx2::test
