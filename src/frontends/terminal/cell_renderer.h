// Turns screen models into the bytes that bring a terminal from one to the next: only the
// cells that changed, with as few cursor moves and colour changes as it can, one frame at a
// time (inside a synchronized update where the terminal has them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontends/terminal/screen_model.h"

namespace qx2::terminal {

enum class ColourMode { truecolor, palette256, palette16 };

// What the environment says the terminal can show: truecolor when COLORTERM says
// "truecolor" or "24bit", 256 colours when TERM names them, else the 16 ANSI colours.
ColourMode colourModeFor(const char* colorterm, const char* term);

// The SGR parameters that select `rgb` as foreground or background in `mode`.
std::string colourParameters(std::uint32_t rgb, bool background, ColourMode mode);

// The smallest terminal the text screen needs: 80x25, or 80x24 with one row left out.
inline constexpr int kMinimumColumns = 80;
inline constexpr int kMinimumRows = 24;

class CellRenderer {
public:
    explicit CellRenderer(ColourMode mode) : mode_(mode) {}

    void setSynchronizedOutput(bool on) { synchronized_ = on; }
    ColourMode colourMode() const { return mode_; }
    // Forget what the terminal shows: the next frame draws everything.
    void invalidate() { valid_ = false; }

    // The bytes that make a terminal of `columns` x `rows` show `screen` (the top left of it
    // when the terminal is larger; without its omitted row, if it has one). Empty when nothing
    // changed. A terminal smaller than the
    // minimum gets a message instead, and the picture once it is large enough again.
    std::string frame(const ScreenModel& screen, int columns, int rows);

private:
    void moveTo(std::string& out, int x, int y);
    void setPen(std::string& out, const Cell& cell);
    std::string tooSmall(int columns, int rows);

    ColourMode mode_;
    bool synchronized_ = false;
    bool valid_ = false;
    bool messageShown_ = false;
    ScreenModel shown_;
    int shownColumns_ = 0, shownRows_ = 0;
    int cursorX_ = -1, cursorY_ = -1;  // -1: not known
    bool cursorOn_ = false;
    std::string penFg_, penBg_;  // empty: not known
    bool penUnderline_ = false;
};

}  // namespace qx2::terminal
