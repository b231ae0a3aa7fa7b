// Turns screen models into the bytes that bring a terminal from one to the next: only the
// cells that changed, with as few cursor moves and colour changes as it can, one frame at a
// time (inside a synchronized update where the terminal has them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/screen_model.h"

namespace qx2::terminal {

// The colours a terminal can show, and how they are asked for.
enum class ColourMode {
    truecolor,     // any colour (38;2 and 48;2)
    palette256,    // the xterm 256-colour palette's fixed part (38;5 and 48;5)
    palette16,     // the 16 ANSI colours, the bright ones as 90-97 and 100-107
    linuxConsole,  // the Linux console's 16: bright foregrounds by bold, backgrounds by blink
    palette8,      // 8 colours, bright foregrounds by bold; backgrounds lose their brightness
    monochrome,    // no colours: reverse video for light backgrounds, bold for bright text
};

// What the environment says the terminal can show. `override` (QX2_COLOURS) wins when set:
// "truecolor", "256", "16", "linux", "8" or "mono". Otherwise TERM=linux is the Linux console
// (whatever COLORTERM says, it has only its 16 colours); COLORTERM "truecolor" or "24bit" and
// TERM names ending in "-direct" give truecolor, TERM names with "256col" 256 colours; a few
// TERM names of terminals without colours, or with 8, give those; all else the 16 ANSI
// colours. Nullopt for an override that names none of the modes.
std::optional<ColourMode> colourModeFor(const char* override, const char* colorterm,
                                        const char* term);
// The values QX2_COLOURS accepts, for messages.
inline constexpr const char* kColourModeNames = "truecolor, 256, 16, linux, 8 or mono";

// The SGR parameters that select `rgb` as foreground or background in `mode`; in monochrome
// the background's parameters say whether the cell is reversed, given its foreground `other`.
std::string colourParameters(std::uint32_t rgb, bool background, ColourMode mode,
                             std::uint32_t other = 0);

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
    // changed. A terminal smaller than the minimum gets a message instead, and the picture
    // once it is large enough again. With `changes`, the rows it does not flag are taken to be
    // as in the last frame given, and are not looked at.
    std::string frame(const ScreenModel& screen, int columns, int rows,
                      const RowChanges* changes = nullptr);

private:
    void moveTo(std::string& out, int x, int y);
    void setPen(std::string& out, const Cell& cell);
    std::string tooSmall(int columns, int rows, int neededColumns, int neededRows);
    void remember(const ScreenModel& screen, const RowChanges* changes);

    ColourMode mode_;
    bool synchronized_ = false;
    bool valid_ = false;
    bool messageShown_ = false;
    int messageColumns_ = 0, messageRows_ = 0;  // the size the message asked for
    ScreenModel shown_;
    int shownColumns_ = 0, shownRows_ = 0;
    int cursorX_ = -1, cursorY_ = -1;  // -1: not known
    bool cursorOn_ = false;
    std::string penFg_, penBg_;  // empty: not known
    std::uint32_t penFgRgb_ = 0, penBgRgb_ = 0;  // colours the pen's parameters were made for
    bool penUnderline_ = false;
};

}  // namespace qx2::terminal
