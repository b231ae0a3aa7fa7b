/*
 * Draws a text screen model on a terminal as a string of escape sequences and UTF-8 text. frame()
 * compares the new screen with the copy in shown_, and for each differing cell moves the cursor,
 * sets the pen and appends the character. The cursor and pen members mirror the terminal's state
 * so that sequences without effect can be skipped, which means the returned bytes must reach the
 * terminal complete and in order. Colours pass through colourParameters(), which maps RGB to the
 * nearest entry the terminal's mode offers; colourModeFor() picks that mode from environment
 * values.
 */
#include "frontends/terminal/cell_renderer.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "common/cp437.h"

namespace qx2::terminal {
namespace {

int red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

// A squared distance without the root, good for comparisons only. The largest result, black
// against white, is 9 * 255 * 255 = 585225, well inside an int.
int distance(std::uint32_t a, std::uint32_t b) {
    // Weighted for the eye's sensitivity, enough to pick between palette entries.
    const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The xterm 256-colour palette above the 16 themable colours: a 6x6x6 cube and 24 greys.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The strict comparison gives a tie to the lower level: 115 is 20 away from both 95 and 135 and
// yields index 1.
int nearestCubeLevel(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
}

// Finds the best cube colour channel by channel and the best grey from the average, then keeps the
// closer of the two.
int nearest256(std::uint32_t rgb) {
    const int r = nearestCubeLevel(red(rgb)), g = nearestCubeLevel(green(rgb)),
              b = nearestCubeLevel(blue(rgb));
    const auto cube = static_cast<std::uint32_t>(kCubeLevels[r] << 16 | kCubeLevels[g] << 8 |
                                                 kCubeLevels[b]);
    // The grey ramp runs from 8 to 238 in steps of 10, so the average is clamped to it first;
    // adding 5 then rounds to the nearest step. An average of 100 gives (92 + 5) / 10 = 9, the
    // grey 98.
    const int greyLevel = std::clamp((red(rgb) + green(rgb) + blue(rgb)) / 3, 8, 238);
    const int greyIndex = std::min(23, (greyLevel - 8 + 5) / 10);
    const auto greyValue = static_cast<std::uint32_t>(8 + greyIndex * 10);
    const std::uint32_t grey = greyValue << 16 | greyValue << 8 | greyValue;
    if (distance(rgb, grey) < distance(rgb, cube)) return 232 + greyIndex;
    // Ties go to the cube. 0xAA5500 has the nearest levels 175, 95 and 0, indices 3, 1 and 0, so
    // the result is 16 + 108 + 6 + 0 = 130.
    return 16 + 36 * r + 6 * g + b;
}

// The 16 colours of the PC's text modes, in the PC's order, and their ANSI numbers.
constexpr std::uint32_t kPcColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The PC keeps blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps those
// bits: PC blue 1 becomes 4, and 6 becomes 3.
constexpr int kAnsiForPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An exact palette colour has distance 0 and returns its own index. Callers use bit 3 of the
// result as brightness and the low three bits as the hue.
int nearestPc(std::uint32_t rgb) {
    int best = 0;
    for (int i = 1; i < 16; ++i) {
        if (distance(rgb, kPcColours[i]) < distance(rgb, kPcColours[best])) best = i;
    }
    return best;
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

namespace {

// Compares whole names, so "vt100-color" does not match "vt100" in the list of colourless
// terminals.
bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

// Perceived brightness, 0-255.
int luminance(std::uint32_t rgb) { return (3 * red(rgb) + 6 * green(rgb) + blue(rgb)) / 10; }

}  // namespace

std::optional<ColourMode> colourModeFor(const char* override, const char* colorterm,
                                        const char* term) {
    // An empty override counts as unset, while an unknown one does not fall back to the terminal's
    // name.
    if (override && *override) {
        const std::string_view o = override;
        if (o == "truecolor" || o == "24bit") return ColourMode::truecolor;
        if (o == "256") return ColourMode::palette256;
        if (o == "16") return ColourMode::palette16;
        if (o == "linux") return ColourMode::linuxConsole;
        if (o == "8") return ColourMode::palette8;
        if (o == "mono") return ColourMode::monochrome;
        return std::nullopt;
    }
    const std::string_view t = term ? term : "";
    const bool linuxConsole = t == "linux" || t.starts_with("linux-");
    // Terminals without colours, and the Linux console's monochrome entries.
    if (isOneOf(t, {"dumb", "vt52", "vt100", "vt102", "vt220", "vt320", "vt420", "linux-m",
                    "xterm-mono"}) ||
        t.ends_with("-mono")) {
        // This test has to come before the Linux console's, because "linux-m" also starts with
        // "linux-".
        return ColourMode::monochrome;
    }
    if (linuxConsole) return ColourMode::linuxConsole;
    const std::string_view ct = colorterm ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit" || t.ends_with("-direct")) return ColourMode::truecolor;
    if (t.find("256col") != std::string_view::npos) return ColourMode::palette256;
    // Consoles with 8 colours, where the blink attribute really blinks.
    if (isOneOf(t, {"ansi", "cons25", "sun", "sun-color", "pcansi", "vt100-color"})) {
        return ColourMode::palette8;
    }
    return ColourMode::palette16;
}

// Returns bare parameters without the introducer or the closing 'm', so that setPen() can join
// several into one sequence. `other` matters only for a monochrome background.
std::string colourParameters(std::uint32_t rgb, bool background, ColourMode mode,
                             std::uint32_t other) {
    std::string out;
    switch (mode) {
        case ColourMode::truecolor:
            out = background ? "48;2;" : "38;2;";
            appendNumber(out, red(rgb));
            out += ';';
            appendNumber(out, green(rgb));
            out += ';';
            appendNumber(out, blue(rgb));
            break;
        case ColourMode::palette256:
            out = background ? "48;5;" : "38;5;";
            appendNumber(out, nearest256(rgb));
            break;
        case ColourMode::palette16: {
            // Bright backgrounds are the 100-107 range: the PC's blink bit is never blinking.
            const int pc = nearestPc(rgb);
            // 0xFF5555 is PC colour 12: bright, with hue 4, which is ANSI 1. It becomes 91 as
            // foreground and 101 as background.
            const int base = (pc & 8) ? (background ? 100 : 90) : (background ? 40 : 30);
            appendNumber(out, base + kAnsiForPc[pc & 7]);
            break;
        }
        case ColourMode::linuxConsole:
        case ColourMode::palette8: {
            // The console takes 90-107 as 30-47 (and keeps the boldness 90-97 set), so the
            // brightness is said each time: bold brightens the foreground; on the Linux console
            // blink brightens the background (the framebuffer console shows it so), elsewhere
            // the background stays dark.
            const int pc = nearestPc(rgb);
            if (background) {
                if (mode == ColourMode::linuxConsole) out = (pc & 8) ? "5;" : "25;";
                appendNumber(out, 40 + kAnsiForPc[pc & 7]);
            } else {
                // The 22 is needed as much as the 1: without it a dark colour after a bright one
                // would stay bold.
                out = (pc & 8) ? "1;" : "22;";
                appendNumber(out, 30 + kAnsiForPc[pc & 7]);
            }
            break;
        }
        case ColourMode::monochrome:
            // The foreground says bold or not, the background reversed or not.
            if (background) {
                // Reverses only when the background is strictly brighter than the text: black on
                // 0xAAAAAA compares 170 with 0 and gives 7, while equal colours give 27.
                out = luminance(rgb) > luminance(other) ? "7" : "27";
            } else {
                out = (nearestPc(rgb) & 8) ? "1" : "22";
            }
            break;
    }
    return out;
}

// Expects zero-based coordinates. An unknown position is -1, which equals no real cell and so
// leads to an absolute move.
void CellRenderer::moveTo(std::string& out, int x, int y) {
    if (x == cursorX_ && y == cursorY_) return;
    out += "\x1b[";
    if (y == cursorY_ && x > cursorX_ && cursorX_ >= 0) {
        // A count of 1 is the sequence's default and is left out; from column 3 to 6 the result is
        // ESC[3C.
        if (x - cursorX_ > 1) appendNumber(out, x - cursorX_);
        out += 'C';
    } else {
        // Absolute addresses count from 1, and a missing column means the first.
        appendNumber(out, y + 1);
        if (x > 0) {
            out += ';';
            appendNumber(out, x + 1);
        }
        out += 'H';
    }
    cursorX_ = x;
    cursorY_ = y;
}

void CellRenderer::setPen(std::string& out, const Cell& cell) {
    // The Linux console shows underline as a colour of its own: there it is left out.
    const bool underline = cell.underline && mode_ != ColourMode::linuxConsole;
    // Most cells drawn are in the pen's colours: their parameters are known.
    const bool known = !penFg_.empty();
    if (known && underline == penUnderline_ && cell.fg == penFgRgb_ && cell.bg == penBgRgb_) {
        return;
    }
    std::string parameters;
    const std::string fg = colourParameters(cell.fg, false, mode_);
    // The background needs the foreground too, because in monochrome the pair decides whether the
    // cell is reversed.
    const std::string bg = colourParameters(cell.bg, true, mode_, cell.fg);
    auto add = [&](const std::string& p) {
        if (!parameters.empty()) parameters += ';';
        parameters += p;
    };
    if (!known || underline != penUnderline_) add(underline ? "4" : "24");
    // Compares parameters, not RGB values: two shades that map to the same palette entry cause no
    // output.
    if (fg != penFg_) add(fg);
    if (bg != penBg_) add(bg);
    // Stored even when nothing is sent, so that a following cell with the same RGB values takes
    // the early return above.
    penFgRgb_ = cell.fg;
    penBgRgb_ = cell.bg;
    if (parameters.empty()) return;
    out += "\x1b[";
    out += parameters;
    out += 'm';
    penFg_ = fg;
    penBg_ = bg;
    penUnderline_ = underline;
}

// Clears the screen and centres two lines on it. It leaves the pen and cursor members alone;
// frame() resets them afterwards.
std::string CellRenderer::tooSmall(int columns, int rows, int neededColumns, int neededRows) {
    std::string out = "\x1b[0m\x1b[2J";
    const std::string lines[2] = {
        "qx2 needs a terminal of at least " + std::to_string(neededColumns) + "x" +
            std::to_string(neededRows) + ";",
        "this one is " + std::to_string(columns) + "x" + std::to_string(rows) +
            ". Enlarge it to go on."};
    for (int i = 0; i < 2; ++i) {
        const int y = std::max(0, rows / 2 - 1 + i);
        const std::string& text = lines[i];
        const int x = std::max(0, (columns - static_cast<int>(text.size())) / 2);
        out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
        // Cuts the text at the terminal's right edge; a line wider than the terminal starts in
        // column 0 and loses its end.
        out.append(text, 0, static_cast<std::size_t>(std::max(0, columns - x)));
    }
    return out;
}

// Keeps what the terminal now shows: the rows that changed, or all of the screen.
void CellRenderer::remember(const ScreenModel& screen, const RowChanges* changes) {
    // Copying by rows needs shown_ to have the same dimensions as `screen`. frame() ensures this
    // by passing null whenever it redraws in full.
    if (!changes) {
        shown_ = screen;
        return;
    }
    const auto width = static_cast<std::ptrdiff_t>(screen.width);
    for (int row = 0; row < screen.height; ++row) {
        if (!changes->row(row)) continue;
        const auto first = screen.cells.begin() + row * width;
        std::copy(first, first + width, shown_.cells.begin() + row * width);
    }
    // These fields lie outside the rows and are copied each time. omittedRow is not among them,
    // since a change of it forces a full redraw.
    shown_.cursorVisible = screen.cursorVisible;
    shown_.cursorX = screen.cursorX;
    shown_.cursorY = screen.cursorY;
    shown_.graphics = screen.graphics;
    shown_.pictureLeft = screen.pictureLeft;
    shown_.pictureTop = screen.pictureTop;
    shown_.pictureWidth = screen.pictureWidth;
    shown_.pictureHalfRows = screen.pictureHalfRows;
}

std::string CellRenderer::frame(const ScreenModel& screen, int columns, int rows,
                                const RowChanges* changes) {
    std::string out;
    const bool small = columns < kMinimumColumns || rows < kMinimumRows ||
                       columns < screen.width || rows < screen.shownRows();
    if (small) {
        // A text screen larger than 80x25 needs its own size, less the row that may be left out.
        const int neededColumns = std::max(kMinimumColumns, screen.width);
        // A 50-row text screen asks for 49 rows, a 25-row one for 24; for graphics the fixed
        // minimum holds.
        const int neededRows = std::max(kMinimumRows, screen.graphics ? 0 : screen.height - 1);
        // The same message for the same size is already up, so nothing is sent again.
        if (messageShown_ && columns == shownColumns_ && rows == shownRows_ &&
            neededColumns == messageColumns_ && neededRows == messageRows_) {
            return out;
        }
        out = tooSmall(columns, rows, neededColumns, neededRows);
        messageColumns_ = neededColumns;
        messageRows_ = neededRows;
        if (cursorOn_) out += "\x1b[?25l";
        messageShown_ = true;
        // The message has overwritten the picture, so the next frame that fits must draw
        // everything, with pen and cursor position unknown.
        valid_ = false;
        shownColumns_ = columns;
        shownRows_ = rows;
        cursorOn_ = false;
        cursorX_ = cursorY_ = -1;
        penFg_.clear();
        penBg_.clear();
        if (synchronized_) out = "\x1b[?2026h" + out + "\x1b[?2026l";
        return out;
    }
    // A change in any of these sizes or in the omitted row makes shown_ useless for comparing cell
    // by cell.
    const bool full = !valid_ || columns != shownColumns_ || rows != shownRows_ ||
                      screen.width != shown_.width || screen.height != shown_.height ||
                      screen.omittedRow != shown_.omittedRow;
    if (full) {
        out += "\x1b[0m\x1b[2J";
        penFg_.clear();
        penBg_.clear();
        cursorX_ = cursorY_ = -1;
    }
    // From here on a null `changes` means that all rows are looked at, and that remember() copies
    // the whole screen.
    if (full || (changes && changes->all)) changes = nullptr;
    for (int y = 0; y < screen.shownRows(); ++y) {
        // `y` counts rows on the terminal and `row` those of the model; they can differ when a row
        // is left out.
        const int row = screen.rowShownAt(y);
        if (changes && !changes->row(row)) continue;
        for (int x = 0; x < screen.width; ++x) {
            const Cell& cell = screen.at(x, row);
            // `full` is tested first because shown_ may then have other dimensions and must not be
            // indexed.
            if (!full && cell == shown_.at(x, row)) continue;
            moveTo(out, x, y);
            setPen(out, cell);
            cp437::appendUtf8(out, cell.ch);
            // At the right margin (wrapping is off) the cursor stays put.
            cursorX_ = x + 1 < columns ? x + 1 : -1;
            // Marking the row unknown as well makes the next moveTo() send an absolute address.
            if (cursorX_ < 0) cursorY_ = -1;
        }
    }
    // A cursor in the left-out row is not shown.
    const bool cursorShown = screen.cursorVisible && screen.cursorY != screen.omittedRow;
    if (cursorShown) {
        // Rows below the omitted one move up by one on the terminal: with row 1 left out, a cursor
        // in row 3 appears in row 2.
        const int cursorRow = screen.cursorY > screen.omittedRow && screen.omittedRow >= 0
                                  ? screen.cursorY - 1
                                  : screen.cursorY;
        // Drawing cells drags the terminal's cursor along, so any output requires putting it back,
        // even if the model's cursor has not moved.
        if (!out.empty() || !cursorOn_ || screen.cursorX != shown_.cursorX ||
            screen.cursorY != shown_.cursorY) {
            moveTo(out, screen.cursorX, cursorRow);
        }
        // Sent after the move, so the cursor does not appear at its old place first.
        if (!cursorOn_) out += "\x1b[?25h";
        cursorOn_ = true;
    } else if (cursorOn_ || full) {
        out += "\x1b[?25l";
        cursorOn_ = false;
    }
    // Must follow the drawing and the cursor test, as both still compare with the previous frame
    // in shown_.
    remember(screen, changes);
    shownColumns_ = columns;
    shownRows_ = rows;
    valid_ = true;
    messageShown_ = false;
    // An empty result stays empty, without the synchronizing pair, so the caller can tell that
    // nothing changed.
    if (!out.empty() && synchronized_) out = "\x1b[?2026h" + out + "\x1b[?2026l";
    return out;
}

}  // namespace qx2::terminal
