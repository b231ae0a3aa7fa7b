// The terminal's screen model and cell renderer: what a terminal emulator (libvterm) shows
// after reading the renderer's bytes, compared with the virtual PC's text screen.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../pointer/pointer_machine.h"
#include "common/cp437.h"
#include "frontends/terminal/cell_renderer.h"
#include "frontends/terminal/screen_model.h"
#include "platform/machine.h"
#include "platform/scanout.h"

namespace qx2::terminal {
namespace {

constexpr std::uint32_t kText = 0xB8000;

// A VGA in text mode 3 with blinking off (bright backgrounds), on the virtual clock.
std::unique_ptr<Machine> textMachine() {
    auto machine = std::make_unique<Machine>(Personality{}, std::make_unique<VirtualClock>());
    machine->videoBios().setMode(0x03);
    machine->videoBios().setBlink(false);
    return machine;
}

void putCell(Machine& m, int x, int y, std::uint8_t ch, std::uint8_t attr) {
    const auto at = kText + static_cast<std::uint32_t>((y * 80 + x) * 2);
    m.writeByte(at, ch);
    m.writeByte(at + 1, attr);
}

// A screen using every attribute and many characters, line drawing among them.
void fillPattern(Machine& m) {
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int i = y * 80 + x;
            putCell(m, x, y, static_cast<std::uint8_t>(0x20 + (i * 7) % 224),
                    static_cast<std::uint8_t>((i * 13) & 0xFF));
        }
    }
    putCell(m, 0, 0, 0xC9, 0x1F);   // ╔
    putCell(m, 79, 24, 0xBC, 0xCE);  // ╝ on a bright background
}

ScreenModel model(Machine& m, int columns = 80, int rows = 25) {
    ScreenModel s;
    buildScreen(decodeDisplay(m.video(), false, 0), columns, rows, s);
    return s;
}

class VTerminal {
public:
    VTerminal(int columns, int rows) : vt_(vterm_new(rows, columns)), columns_(columns), rows_(rows) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VTerminal() { vterm_free(vt_); }
    VTerminal(const VTerminal&) = delete;
    VTerminal& operator=(const VTerminal&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int x, int y) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
        return c;
    }
    char32_t ch(int x, int y) const {
        const auto c = cell(x, y);
        return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    }
    std::uint32_t rgb(VTermColor colour) const {
        vterm_screen_convert_color_to_rgb(screen_, &colour);
        return static_cast<std::uint32_t>(colour.rgb.red) << 16 |
               static_cast<std::uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
    }
    std::string row(int y) const {
        std::string text;
        for (int x = 0; x < columns_; ++x) cp437::appendUtf8(text, ch(x, y));
        return text;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    int rows() const { return rows_; }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int columns_, rows_;
};

struct Expected {
    char32_t ch;
    int fgIndex, bgIndex;  // the PC's colour numbers
};

Expected expectedAt(Machine& m, int x, int y) {
    const auto at = kText + static_cast<std::uint32_t>((y * 80 + x) * 2);
    const std::uint8_t attr = m.readByte(at + 1);
    return {cp437::toUnicode(m.readByte(at)), attr & 15, attr >> 4};
}

// Renders the machine's screen for a terminal with `mode` colours and hands each cell, with what
// the machine holds there, to `check`; stops at the first cell that fails it.
template <typename Check>
void checkEveryCell(Machine& m, ColourMode mode, Check check) {
    CellRenderer renderer(mode);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(m), 80, 25));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            check(x, y, expectedAt(m, x, y), vt.cell(x, y), vt);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// The ANSI number of each PC colour: the PC counts blue, green, red; ANSI red, green, blue.
constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The PC's 16 text colours.
constexpr std::uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(TerminalScreen, TruecolorCellsMatchTheMachine) {
    auto m = textMachine();
    fillPattern(*m);
    ASSERT_NO_FATAL_FAILURE(checkEveryCell(
        *m, ColourMode::truecolor,
        [&](int x, int y, const Expected& e, const VTermScreenCell& c, const VTerminal& vt) {
            ASSERT_EQ(vt.ch(x, y), e.ch) << "cell " << x << "," << y;
            ASSERT_TRUE(VTERM_COLOR_IS_RGB(&c.fg)) << x << "," << y;
            ASSERT_EQ(vt.rgb(c.fg), textColour(m->video(), false, e.fgIndex)) << x << "," << y;
            ASSERT_EQ(vt.rgb(c.bg), textColour(m->video(), false, e.bgIndex)) << x << "," << y;
            ASSERT_FALSE(c.attrs.blink);
        }));
}

TEST(TerminalScreen, SixteenColoursUseTheAnsiNumbersWithBrightBackgrounds) {
    auto m = textMachine();
    fillPattern(*m);
    ASSERT_NO_FATAL_FAILURE(checkEveryCell(
        *m, ColourMode::palette16,
        [](int x, int y, const Expected& e, const VTermScreenCell& c, const VTerminal& vt) {
            ASSERT_EQ(vt.ch(x, y), e.ch) << x << "," << y;
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.bg));
            ASSERT_EQ(c.fg.indexed.idx, kAnsi[e.fgIndex]) << x << "," << y;
            ASSERT_EQ(c.bg.indexed.idx, kAnsi[e.bgIndex]) << x << "," << y;
        }));
}

TEST(TerminalScreen, TwoHundredFiftySixColoursAreClose) {
    auto m = textMachine();
    fillPattern(*m);
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48) return false;
        }
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(checkEveryCell(
        *m, ColourMode::palette256,
        [&](int x, int y, const Expected& e, const VTermScreenCell& c, const VTerminal& vt) {
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
            // Only the fixed part of the palette: the first 16 follow the user's theme.
            ASSERT_GE(c.fg.indexed.idx, 16);
            ASSERT_GE(c.bg.indexed.idx, 16);
            ASSERT_TRUE(near(vt.rgb(c.fg), textColour(m->video(), false, e.fgIndex))) << x << "," << y;
            ASSERT_TRUE(near(vt.rgb(c.bg), textColour(m->video(), false, e.bgIndex))) << x << "," << y;
        }));
}

TEST(TerminalScreen, ColoursFollowTheDac) {
    auto m = textMachine();
    putCell(*m, 5, 5, 'X', 0x1E);
    // Attribute colour 14 goes through palette register 14 (3Eh by default) to the DAC.
    const std::uint8_t dacIndex = m->video().attribute[14];
    m->video().dac[dacIndex] = {63, 0, 32};
    CellRenderer renderer(ColourMode::truecolor);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(*m), 80, 25));
    EXPECT_EQ(vt.rgb(vt.cell(5, 5).fg), 0xFF0082u);
}

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    auto m = textMachine();
    fillPattern(*m);
    CellRenderer renderer(ColourMode::truecolor);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(*m), 80, 25));
    EXPECT_EQ(renderer.frame(model(*m), 80, 25), "") << "nothing changed, nothing sent";

    putCell(*m, 41, 12, 'Q', 0x4E);
    putCell(*m, 42, 12, 'R', 0x4E);
    putCell(*m, 3, 20, 0xDB, 0x2A);
    const std::string update = renderer.frame(model(*m), 80, 25);
    EXPECT_LT(update.size(), 120u);

    // On a terminal showing nothing but '#', the update writes exactly those three cells.
    VTerminal marked(80, 25);
    marked.feed("\x1b[H" + std::string(80 * 25, '#'));
    marked.feed(update);
    int changed = 0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) changed += marked.ch(x, y) != U'#';
    }
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(marked.ch(41, 12), U'Q');
    EXPECT_EQ(marked.ch(42, 12), U'R');
    EXPECT_EQ(marked.ch(3, 20), U'\u2588');

    // And on the terminal that had the first frame, the screen is the machine's again.
    vt.feed(update);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const Expected e = expectedAt(*m, x, y);
            ASSERT_EQ(vt.ch(x, y), e.ch);
            ASSERT_EQ(vt.rgb(vt.cell(x, y).bg), textColour(m->video(), false, e.bgIndex));
        }
    }
}

TEST(TerminalScreen, FramesAreSynchronizedUpdatesWhenEnabled) {
    auto m = textMachine();
    fillPattern(*m);
    CellRenderer renderer(ColourMode::truecolor);
    renderer.setSynchronizedOutput(true);
    const std::string first = renderer.frame(model(*m), 80, 25);
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
    EXPECT_EQ(renderer.frame(model(*m), 80, 25), "");
    putCell(*m, 0, 0, 'z', 0x07);
    const std::string second = renderer.frame(model(*m), 80, 25);
    EXPECT_EQ(second.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_TRUE(second.ends_with("\x1b[?2026l"));
}

TEST(TerminalScreen, SmallTerminalGetsAMessageThenThePicture) {
    auto m = textMachine();
    fillPattern(*m);
    CellRenderer renderer(ColourMode::truecolor);
    struct SmallCase {
        int columns, rows;
    };
    for (const SmallCase& c : {SmallCase{60, 20}, SmallCase{79, 25}, SmallCase{80, 23}}) {
        VTerminal small(c.columns, c.rows);
        small.feed(renderer.frame(model(*m, c.columns, c.rows), c.columns, c.rows));
        std::string all;
        for (int y = 0; y < c.rows; ++y) all += small.row(y);
        const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        EXPECT_NE(all.find("needs a terminal of at least 80x24"), std::string::npos) << all;
        EXPECT_NE(all.find(size), std::string::npos) << all;
        EXPECT_EQ(renderer.frame(model(*m, c.columns, c.rows), c.columns, c.rows), "")
            << "the message is not repeated on " << size;
    }

    // A 50-row text screen asks for its own size, less the one row it can do without.
    ScreenModel tall;
    tall.resize(80, 50);
    VTerminal short30(80, 30);
    short30.feed(renderer.frame(tall, 80, 30));
    std::string all;
    for (int y = 0; y < 30; ++y) all += short30.row(y);
    EXPECT_NE(all.find("needs a terminal of at least 80x49"), std::string::npos) << all;

    // Enlarged: everything is drawn again, on the whole screen.
    VTerminal large(100, 30);
    large.feed(renderer.frame(model(*m), 100, 30));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) ASSERT_EQ(large.ch(x, y), expectedAt(*m, x, y).ch);
    }
}

// 80x24: the screen without its bottom row, the cursor where it is unless it is in that row,
// and the screen whole again once the terminal has 25 rows.
TEST(TerminalScreen, TwentyFourRowsLeaveOutTheBottomRow) {
    auto m = textMachine();
    fillPattern(*m);
    m->videoBios().setCursorShape(0x0607);
    m->videoBios().setCursorPosition(0, 23, 5);
    CellRenderer renderer(ColourMode::truecolor);
    VTerminal vt(80, 24);
    const ScreenModel screen = model(*m, 80, 24);
    EXPECT_EQ(screen.omittedRow, 24);
    vt.feed(renderer.frame(screen, 80, 24));
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 80; ++x) {
            const Expected e = expectedAt(*m, x, y);
            ASSERT_EQ(vt.ch(x, y), e.ch) << "cell " << x << "," << y;
            ASSERT_EQ(vt.rgb(vt.cell(x, y).bg), textColour(m->video(), false, e.bgIndex));
        }
    }
    EXPECT_EQ(vt.cursor().row, 23);
    EXPECT_EQ(vt.cursor().col, 5);

    // Changes in the left-out row send nothing; a cursor there is hidden.
    putCell(*m, 7, 24, 'Z', 0x4F);
    EXPECT_EQ(renderer.frame(model(*m, 80, 24), 80, 24), "");
    m->videoBios().setCursorPosition(0, 24, 5);
    EXPECT_NE(renderer.frame(model(*m, 80, 24), 80, 24).find("\x1b[?25l"), std::string::npos);

    VTerminal whole(80, 25);
    whole.feed(renderer.frame(model(*m, 80, 25), 80, 25));
    EXPECT_EQ(whole.ch(7, 24), U'Z');
    EXPECT_EQ(whole.ch(79, 24), expectedAt(*m, 79, 24).ch);
}

// Whichever row is left out, the rows below it are drawn one up, and the mouse on them points
// one row further down the screen.
TEST(TerminalScreen, RowsBelowALeftOutRowMoveUp) {
    ScreenModel screen;
    screen.resize(80, 25);
    for (int y = 0; y < 25; ++y) screen.at(0, y).ch = static_cast<char32_t>('A' + y);
    screen.omittedRow = 10;
    CellRenderer renderer(ColourMode::palette16);
    VTerminal vt(80, 24);
    vt.feed(renderer.frame(screen, 80, 24));
    for (int y = 0; y < 24; ++y) EXPECT_EQ(vt.ch(0, y), static_cast<char32_t>('A' + (y < 10 ? y : y + 1)));

    struct RowCase {
        int y, cellHeight;  // terminal cell row, or pixel row when cellHeight is set
        int driverY;        // on a 640x200 driver screen: 8 per row
    };
    const RowCase cases[] = {
        {9, 0, 72}, {10, 0, 88}, {23, 0, 192}, {40, 0, 192},
        {9 * 16 + 8, 16, 76}, {10 * 16 + 8, 16, 92}, {23 * 16 + 15, 16, 199},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(pointerToDriver(screen, 3, c.y, c.cellHeight ? 8 : 0, c.cellHeight).y, c.driverY)
            << "terminal " << (c.cellHeight ? "pixel" : "row") << " " << c.y;
    }
}

TEST(TerminalScreen, ScrollingFollowsTheLatchedRegistersToTheNearestCell) {
    auto m = textMachine();
    // A 160-column layout: each cell shows its own coordinates.
    auto& video = m->video();
    video.crtc[0x13] = 80;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 160; ++x) {
            const auto at = kText + static_cast<std::uint32_t>((y * 160 + x) * 2);
            m->writeByte(at, static_cast<std::uint8_t>(x));
            m->writeByte(at + 1, static_cast<std::uint8_t>(y));
        }
    }
    struct Step {
        std::uint16_t start;
        std::uint8_t presetRow;
        std::uint8_t pan;  // 9-dot cells: 8 is no shift, 0-7 shift 1-8 dots
        int column, row;   // what the top left cell shows
    };
    const Step steps[] = {
        {0, 0, 8, 0, 0},      {1, 0, 8, 1, 0},     {80, 0, 8, 80, 0},
        {0, 0, 3, 0, 0},      {0, 0, 4, 1, 0},     {0, 0, 7, 1, 0},
        {160, 0, 8, 0, 1},    {0, 7, 8, 0, 0},     {0, 8, 8, 0, 1},
        {160 * 3 + 5, 15, 0, 5, 4},
    };
    for (const Step& s : steps) {
        video.latched = {s.start, s.presetRow, s.pan};
        // The live registers say otherwise: the monitor shows what was latched.
        video.crtc[0x0C] = 0x12;
        video.crtc[0x0D] = 0x34;
        const ScreenModel screen = model(*m);
        EXPECT_EQ(screen.at(0, 0).ch, cp437::toUnicode(static_cast<std::uint8_t>(s.column)))
            << "start " << s.start << " row scan " << int(s.presetRow) << " pan " << int(s.pan);
        EXPECT_EQ(screen.at(0, 0).fg, textColour(video, false, s.row & 15))
            << "start " << s.start << " row scan " << int(s.presetRow) << " pan " << int(s.pan);
    }
}

TEST(TerminalScreen, CursorIsPlacedWhereTheHardwareShowsIt) {
    auto m = textMachine();
    m->videoBios().setCursorPosition(0, 10, 20);
    m->videoBios().setCursorShape(0x0607);
    CellRenderer renderer(ColourMode::truecolor);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(*m), 80, 25));
    EXPECT_EQ(vt.cursor().row, 10);
    EXPECT_EQ(vt.cursor().col, 20);

    m->videoBios().setCursorShape(0x2000);  // hidden
    EXPECT_FALSE(model(*m).cursorVisible);
    EXPECT_NE(renderer.frame(model(*m), 80, 25).find("\x1b[?25l"), std::string::npos);
}

// Every cell its own letter and colours, so that a misplaced one shows.
void giveEveryCellItsOwnText(pointer_test::PointerMachine& pc) {
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            pc.setCell(y, x, static_cast<std::uint8_t>('!' + (y * 7 + x) % 90),
                       static_cast<std::uint8_t>(0x10 + (x * 3 + y) % 0x6F));
        }
    }
}

// The program's arrow pointer re-codes the cells under it and redefines their glyphs; the
// terminal shows the characters it covers, and its tip as one cell in swapped colours. On 24
// rows the same, less the bottom row: a pointer there shows nowhere and leaves the rows above
// as they are.
TEST(TerminalScreen, ArrowPointerShowsTheCoveredTextWithItsTipSwapped) {
    struct PointerCase {
        const char* what;
        int x, y;  // the arrow's tip in driver pixels (640x400)
    };
    const PointerCase cases[] = {
        {"at the start, over the first cell", 0, 0}, {"inside a cell", 8 * 30 + 5, 16 * 10 + 9},
        {"at the right edge", 8 * 79 + 7, 16 * 6},   {"at the bottom edge", 8 * 12, 16 * 24 + 3},
        {"in the bottom right corner", 639, 399},    {"one cell from the corner", 8 * 78, 16 * 23},
    };
    for (const PointerCase& c : cases) {
        for (const int rows : {25, 24}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(rows) + " rows");
            pointer_test::PointerMachine pc(pointer_test::personalityFor(Adapter::vga));
            Machine& m = pc.machine;
            giveEveryCellItsOwnText(pc);
            // Box drawing that happens to use one of the pointer's codes, far from it.
            pc.setCell(c.y < 200 ? 20 : 2, 40, 209, 0x1E);
            const std::vector<std::uint8_t> text = pc.textMemory();
            mouseInit();
            ASSERT_EQ(mouseState.graphical, 1);
            pc.move(320, 200);
            pc.move(c.x, c.y);
            const int tipColumn = c.x / 8, tipRow = c.y / 16;
            ASSERT_EQ(pc.character(tipRow, tipColumn), 208)
                << "the program re-coded the tip's cell";

            CellRenderer renderer(ColourMode::truecolor);
            VTerminal vt(80, rows);
            vt.feed(renderer.frame(model(m, 80, rows), 80, rows));
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const std::size_t at = static_cast<std::size_t>((y * 80 + x) * 2);
                    const std::uint8_t attr = text[at + 1];
                    std::uint32_t fg = textColour(m.video(), false, attr & 15);
                    std::uint32_t bg = textColour(m.video(), false, attr >> 4);
                    if (x == tipColumn && y == tipRow) std::swap(fg, bg);
                    ASSERT_EQ(vt.ch(x, y), cp437::toUnicode(text[at])) << "cell " << x << "," << y;
                    ASSERT_EQ(vt.rgb(vt.cell(x, y).fg), fg) << "cell " << x << "," << y;
                    ASSERT_EQ(vt.rgb(vt.cell(x, y).bg), bg) << "cell " << x << "," << y;
                }
            }

            // Moved on, the cells it left show their text in their own colours again.
            pc.move(c.x < 320 ? 600 : 8, c.y < 200 ? 380 : 0);
            vt.feed(renderer.frame(model(m, 80, rows), 80, rows));
            if (tipRow >= rows) continue;
            const std::size_t at = static_cast<std::size_t>((tipRow * 80 + tipColumn) * 2);
            EXPECT_EQ(vt.ch(tipColumn, tipRow), cp437::toUnicode(text[at]));
            EXPECT_EQ(vt.rgb(vt.cell(tipColumn, tipRow).fg),
                      textColour(m.video(), false, text[at + 1] & 15));
        }
    }
}

// The program may write into the pointer's cells while it is up (the title's marquee runs under
// its top row): those cells show what was written, the others still the text under the
// pointer, and the tip stays marked.
TEST(TerminalScreen, TextWrittenUnderThePointerShowsBesideTheTextItCovers) {
    struct WrittenCase {
        const char* what;
        int x, y;                                  // the arrow's tip in driver pixels (640x400)
        std::vector<std::pair<int, int>> written;  // the cells (row, column) written over
    };
    const WrittenCase cases[] = {
        {"its top row", 8 * 30 + 5, 16 * 10 + 9, {{10, 30}, {10, 31}, {10, 32}}},
        {"its tip alone", 8 * 30, 16 * 10, {{10, 30}}},
        {"a cell of its bottom row", 8 * 30, 16 * 10, {{12, 31}}},
        {"a cell of its one row at the bottom edge", 8 * 50, 16 * 24, {{24, 51}}},
        {"its bottom row against the right edge", 8 * 78, 16 * 5, {{7, 78}, {7, 79}}},
        {"the top row of the screen", 8 * 40, 0, {{0, 40}, {0, 41}, {0, 42}}},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(c.what);
        pointer_test::PointerMachine pc(pointer_test::personalityFor(Adapter::vga));
        Machine& m = pc.machine;
        giveEveryCellItsOwnText(pc);
        std::vector<std::uint8_t> text = pc.textMemory();
        mouseInit();
        pc.move(320, 200);
        pc.move(c.x, c.y);
        const int tipColumn = c.x / 8, tipRow = c.y / 16;
        ASSERT_EQ(pc.character(tipRow, tipColumn), 208) << "the program re-coded the tip's cell";
        for (const auto& [row, column] : c.written) {
            const auto at = static_cast<std::size_t>((row * 80 + column) * 2);
            text[at] = static_cast<std::uint8_t>('a' + column % 26);
            text[at + 1] = 0x4E;
            pc.setCell(row, column, text[at], text[at + 1]);
        }

        CellRenderer renderer(ColourMode::truecolor);
        VTerminal vt(80, 25);
        vt.feed(renderer.frame(model(m), 80, 25));
        for (int y = 0; y < 25; ++y) {
            for (int x = 0; x < 80; ++x) {
                const std::size_t at = static_cast<std::size_t>((y * 80 + x) * 2);
                std::uint32_t fg = textColour(m.video(), false, text[at + 1] & 15);
                std::uint32_t bg = textColour(m.video(), false, text[at + 1] >> 4);
                if (x == tipColumn && y == tipRow) std::swap(fg, bg);
                ASSERT_EQ(vt.ch(x, y), cp437::toUnicode(text[at])) << "cell " << x << "," << y;
                ASSERT_EQ(vt.rgb(vt.cell(x, y).fg), fg) << "cell " << x << "," << y;
                ASSERT_EQ(vt.rgb(vt.cell(x, y).bg), bg) << "cell " << x << "," << y;
            }
        }
    }
}

// Only the pointer's block shows what lies under it: the same codes elsewhere, or in another
// arrangement, are the characters they are.
TEST(TerminalScreen, PointerCodesOutsideThePointersBlockShowThemselves) {
    auto m = textMachine();
    // Glyphs 208-216 redefined, as while the pointer is in use.
    auto& font = m->video().planes[2];
    for (int code = 208; code <= 216; ++code) font[static_cast<std::size_t>(code * 32)] ^= 0xFF;
    for (int x = 0; x < 9; ++x) putCell(*m, 10 + x, 3, 'a', 0x07);
    for (int x = 0; x < 9; ++x) putCell(*m, 10 + x, 3, static_cast<std::uint8_t>(208 + x), 0x07);
    putCell(*m, 5, 20, 'q', 0x07);
    putCell(*m, 5, 20, 208, 0x07);  // alone: no block around it
    const ScreenModel screen = model(*m);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(screen.at(10 + x, 3).ch, cp437::toUnicode(static_cast<std::uint8_t>(208 + x)));
    EXPECT_EQ(screen.at(5, 20).ch, cp437::toUnicode(208));
    EXPECT_EQ(screen.at(5, 20).fg, textColour(m->video(), false, 7)) << "no tip";
}

TEST(TerminalScreen, Mode13hIsHalfBlockPixelsFittedToTheTerminal) {
    auto m = textMachine();
    m->videoBios().setMode(0x13);
    ASSERT_TRUE(m->video().mode13h);
    m->video().dac[1] = {63, 0, 0};
    m->video().dac[2] = {0, 0, 63};
    m->video().dac[3] = {0, 63, 0};
    // Stripes four pixels high (one half cell on 80x25): red, blue, red, ...; the right half
    // of the picture green.
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t colour = x >= 160 ? 3 : ((y / 4) % 2 == 0 ? 1 : 2);
            m->writeByte(0xA0000 + static_cast<std::uint32_t>(y * 320 + x), colour);
        }
    }
    const ScreenModel screen = model(*m, 80, 25);
    ASSERT_TRUE(screen.graphics);
    EXPECT_EQ(screen.pictureWidth, 66) << "4:3 in 50 square half cells";
    EXPECT_EQ(screen.pictureHalfRows, 50);
    const int left = screen.pictureLeft;
    EXPECT_EQ(left, 7);
    CellRenderer renderer(ColourMode::truecolor);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(screen, 80, 25));
    EXPECT_EQ(vt.ch(left, 0), U'\u2580');
    EXPECT_EQ(vt.rgb(vt.cell(left, 0).fg), 0xFF0000u) << "upper half red";
    EXPECT_EQ(vt.rgb(vt.cell(left, 0).bg), 0x0000FFu) << "lower half blue";
    EXPECT_EQ(vt.rgb(vt.cell(left + 60, 12).fg), 0x00FF00u);
    EXPECT_EQ(vt.ch(left - 1, 0), U' ') << "outside the picture";

    // A wider, taller terminal gets a larger picture of the same shape.
    const ScreenModel big = model(*m, 200, 60);
    EXPECT_EQ(big.pictureWidth, 160);
    EXPECT_EQ(big.pictureHalfRows, 120);
}

TEST(TerminalScreen, PointerPositionsMapToTheDriversScreen) {
    ScreenModel text;
    text.resize(80, 25);
    ScreenModel picture;
    picture.resize(80, 25);
    picture.graphics = true;
    picture.pictureLeft = 7;
    picture.pictureTop = 0;
    picture.pictureWidth = 66;
    picture.pictureHalfRows = 50;
    struct PointCase {
        const ScreenModel* screen;
        int x, y, cellWidth, cellHeight;
        DriverPoint expected;
    };
    const PointCase cases[] = {
        {&text, 0, 0, 0, 0, {0, 0}},
        {&text, 40, 12, 0, 0, {320, 96}},
        {&text, 79, 24, 0, 0, {632, 192}},
        {&text, 90, 30, 0, 0, {632, 192}},  // beyond the screen: its last cell
        {&text, 4, 9, 8, 16, {4, 4}},       // pixels: 8x16 cells, 640x400 screen
        {&text, 639, 399, 8, 16, {639, 199}},
        {&text, 323, 201, 8, 16, {323, 100}},
        {&picture, 7, 0, 0, 0, {0, 0}},
        {&picture, 3, 0, 0, 0, {0, 0}},
        {&picture, 40, 12, 0, 0, {320, 96}},
        {&picture, 72, 24, 0, 0, {630, 192}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pointerToDriver(*c.screen, c.x, c.y, c.cellWidth, c.cellHeight), c.expected)
            << c.x << "," << c.y << (c.screen->graphics ? " on the picture" : " on text");
    }
    // The program's arrow pointer sets a 640x400 range: row 1 must land on row 1.
    EXPECT_EQ(pointerToDriver(text, 20, 1, 0, 0, 640, 400), (DriverPoint{160, 16}));
    EXPECT_EQ(pointerToDriver(text, 79, 24, 0, 0, 640, 400), (DriverPoint{632, 384}));
}

TEST(TerminalScreen, ColourModeFromTheEnvironment) {
    struct EnvironmentCase {
        const char* override;
        const char* colorterm;
        const char* term;
        std::optional<ColourMode> expected;
    };
    const EnvironmentCase cases[] = {
        {nullptr, "truecolor", "xterm", ColourMode::truecolor},
        {nullptr, "24bit", "screen", ColourMode::truecolor},
        {nullptr, nullptr, "xterm-direct", ColourMode::truecolor},
        {nullptr, nullptr, "xterm-256color", ColourMode::palette256},
        {"", "", "tmux-256color", ColourMode::palette256},
        {nullptr, nullptr, "xterm", ColourMode::palette16},
        {nullptr, nullptr, nullptr, ColourMode::palette16},
        {nullptr, nullptr, "linux", ColourMode::linuxConsole},
        {nullptr, "truecolor", "linux", ColourMode::linuxConsole},  // the console has its 16
        {nullptr, nullptr, "linux-16color", ColourMode::linuxConsole},
        {nullptr, nullptr, "linux-m", ColourMode::monochrome},
        {nullptr, nullptr, "vt220", ColourMode::monochrome},
        {nullptr, nullptr, "xterm-mono", ColourMode::monochrome},
        {nullptr, nullptr, "dumb", ColourMode::monochrome},
        {nullptr, nullptr, "cons25", ColourMode::palette8},
        {"256", "truecolor", "xterm", ColourMode::palette256},
        {"linux", nullptr, "xterm-256color", ColourMode::linuxConsole},
        {"mono", nullptr, "linux", ColourMode::monochrome},
        {"8", nullptr, nullptr, ColourMode::palette8},
        {"16", nullptr, "linux", ColourMode::palette16},
        {"truecolor", nullptr, "vt100", ColourMode::truecolor},
        {"rainbow", nullptr, "xterm", std::nullopt},
    };
    for (const EnvironmentCase& c : cases) {
        EXPECT_EQ(colourModeFor(c.override, c.colorterm, c.term), c.expected)
            << (c.override ? c.override : "-") << " " << (c.colorterm ? c.colorterm : "-") << " "
            << (c.term ? c.term : "-");
    }
}

// Terminals with fewer colours: what each shows of every attribute. On the Linux console
// bold brightens the foreground and blink the background, and either is switched off again
// where the next cell is not bright; 8-colour terminals get bold but never blink; monochrome
// ones get reverse video where the background is the lighter, bold for bright text.
TEST(TerminalScreen, LimitedTerminalsGetTheColoursTheyHave) {
    auto m = textMachine();
    fillPattern(*m);
    for (const ColourMode mode : {ColourMode::linuxConsole, ColourMode::palette8,
                                  ColourMode::monochrome}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_NO_FATAL_FAILURE(checkEveryCell(
            *m, mode,
            [&](int x, int y, const Expected& e, const VTermScreenCell& c, const VTerminal& vt) {
                ASSERT_EQ(vt.ch(x, y), e.ch) << x << "," << y;
                ASSERT_EQ(c.attrs.bold != 0, (e.fgIndex & 8) != 0) << x << "," << y;
                if (mode == ColourMode::monochrome) {
                    ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
                    auto light = [](int pc) {
                        const std::uint32_t rgb = kPcRgb[pc];
                        return 3 * (rgb >> 16) + 6 * ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
                    };
                    ASSERT_EQ(c.attrs.reverse != 0, light(e.bgIndex) > light(e.fgIndex)) << x << "," << y;
                    ASSERT_FALSE(c.attrs.blink);
                    return;
                }
                ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.bg));
                ASSERT_EQ(c.fg.indexed.idx, kAnsi[e.fgIndex & 7]) << x << "," << y;
                ASSERT_EQ(c.bg.indexed.idx, kAnsi[e.bgIndex & 7]) << x << "," << y;
                ASSERT_EQ(c.attrs.blink != 0, mode == ColourMode::linuxConsole && (e.bgIndex & 8))
                    << x << "," << y;
            }));
    }
}

}  // namespace
}  // namespace qx2::terminal
