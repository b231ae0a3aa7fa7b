// A virtual PC for the reader's tests, the script player as its host with a script of keys,
// mouse actions and pauses, and helpers that build a small article in the
// machine's memory and read the text screen back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frontends/headless/script_player.h"
#include "platform/machine.h"
#include "reader/article_record.h"
#include "support/scripted_session.h"

namespace qx2::test {

// The reader tests' script: keys, mouse actions and pauses, played into the program by the
// script player as the program asks for input.
class ScriptedHost {
public:
    explicit ScriptedHost(ScriptPlayer& scriptPlayer) : player(scriptPlayer) {}

    ScriptPlayer& player;

    // A keystroke by its codes, pressed once the keyboard buffer is empty.
    ScriptedHost& key(std::uint8_t scanCode, std::uint8_t ascii);
    ScriptedHost& extended(std::uint8_t scanCode) { return key(scanCode, 0); }
    ScriptedHost& text(std::string_view characters);
    ScriptedHost& enter() { return line("key Enter"); }
    ScriptedHost& esc() { return line("key Esc"); }
    // Lets `milliseconds` pass before the next step.
    ScriptedHost& wait(unsigned milliseconds);
    // The pointer onto text cell (column, row); the buttons held (bit 0 left, bit 1 right).
    ScriptedHost& mouseTo(int column, int row);
    ScriptedHost& buttons(std::uint8_t held);
    // Runs `action` the next time the program asks for input (to look at the screen).
    ScriptedHost& then(std::function<void(Machine&)> action);
    // Holds the script until `text` stands on the screen at (row, column).
    ScriptedHost& untilShown(int row, int column, std::string text);

    bool finished() const { return player.finished(); }
    // Called at every request for input, before the script moves on.
    std::function<void(Machine&)>& observer = player.onPoll;

private:
    ScriptedHost& line(const std::string& command);
    std::uint8_t held_ = 0;
};

class ReaderTest : public ::testing::Test, protected qx2::testing::ScriptedSession {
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

    ScriptedHost host{player};
    ArticleRecord article{};
    std::string placedText;

    static constexpr std::uint16_t kTextSegment = 0x3000;
};

}  // namespace qx2::test
