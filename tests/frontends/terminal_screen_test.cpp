// The terminal's screen model and cell renderer: what a terminal emulator (libvterm) shows
// after reading the renderer's bytes, compared with the virtual PC's text screen.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/cp437.h"
#include "frontends/terminal/cell_renderer.h"
#include "frontends/terminal/screen_model.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"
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

ScreenModel model(Machine& m, int columns = 80, int rows = 25,
                  BlockStyle style = BlockStyle::quadrants) {
    ScreenModel s;
    buildScreen(decodeDisplay(m.video(), false, 0), columns, rows, style, s);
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

// The ANSI number of each PC colour: the PC counts blue, green, red; ANSI red, green, blue.
constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(TerminalScreen, TruecolorCellsMatchTheMachine) {
    auto m = textMachine();
    fillPattern(*m);
    CellRenderer renderer(ColourMode::truecolor);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(*m), 80, 25));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const Expected e = expectedAt(*m, x, y);
            const auto c = vt.cell(x, y);
            ASSERT_EQ(vt.ch(x, y), e.ch) << "cell " << x << "," << y;
            ASSERT_TRUE(VTERM_COLOR_IS_RGB(&c.fg)) << x << "," << y;
            ASSERT_EQ(vt.rgb(c.fg), textColour(m->video(), false, e.fgIndex)) << x << "," << y;
            ASSERT_EQ(vt.rgb(c.bg), textColour(m->video(), false, e.bgIndex)) << x << "," << y;
            ASSERT_FALSE(c.attrs.blink);
        }
    }
}

TEST(TerminalScreen, SixteenColoursUseTheAnsiNumbersWithBrightBackgrounds) {
    auto m = textMachine();
    fillPattern(*m);
    CellRenderer renderer(ColourMode::palette16);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(*m), 80, 25));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const Expected e = expectedAt(*m, x, y);
            const auto c = vt.cell(x, y);
            ASSERT_EQ(vt.ch(x, y), e.ch) << x << "," << y;
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.bg));
            ASSERT_EQ(c.fg.indexed.idx, kAnsi[e.fgIndex]) << x << "," << y;
            ASSERT_EQ(c.bg.indexed.idx, kAnsi[e.bgIndex]) << x << "," << y;
        }
    }
}

TEST(TerminalScreen, TwoHundredFiftySixColoursAreClose) {
    auto m = textMachine();
    fillPattern(*m);
    CellRenderer renderer(ColourMode::palette256);
    VTerminal vt(80, 25);
    vt.feed(renderer.frame(model(*m), 80, 25));
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48) return false;
        }
        return true;
    };
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const Expected e = expectedAt(*m, x, y);
            const auto c = vt.cell(x, y);
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
            // Only the fixed part of the palette: the first 16 follow the user's theme.
            ASSERT_GE(c.fg.indexed.idx, 16);
            ASSERT_GE(c.bg.indexed.idx, 16);
            ASSERT_TRUE(near(vt.rgb(c.fg), textColour(m->video(), false, e.fgIndex))) << x << "," << y;
            ASSERT_TRUE(near(vt.rgb(c.bg), textColour(m->video(), false, e.bgIndex))) << x << "," << y;
        }
    }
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
    VTerminal small(60, 20);
    small.feed(renderer.frame(model(*m), 60, 20));
    std::string all;
    for (int y = 0; y < 20; ++y) all += small.row(y);
    EXPECT_NE(all.find("needs a terminal of at least 80x25"), std::string::npos) << all;
    EXPECT_NE(all.find("60x20"), std::string::npos);
    EXPECT_EQ(renderer.frame(model(*m), 60, 20), "") << "the message is not repeated";

    // Enlarged: everything is drawn again, on the whole screen.
    VTerminal large(100, 30);
    large.feed(renderer.frame(model(*m), 100, 30));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) ASSERT_EQ(large.ch(x, y), expectedAt(*m, x, y).ch);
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

TEST(TerminalScreen, BlocksApproximateGlyphs) {
    struct GlyphCase {
        const char* what;
        std::uint8_t top, middle, bottom;  // rows 0-5, 6-10, 11-15 of a 16-row glyph
        char32_t quadrant, sextant;
    };
    const GlyphCase cases[] = {
        {"empty", 0x00, 0x00, 0x00, U' ', U' '},
        {"full", 0xFF, 0xFF, 0xFF, U'\u2588', U'\u2588'},
        {"left column", 0xF0, 0xF0, 0xF0, U'\u258C', U'\u258C'},
        {"right column", 0x0F, 0x0F, 0x0F, U'\u2590', U'\u2590'},
        {"top third", 0xFF, 0x00, 0x00, U'\u2580', U'\U0001FB02'},
        {"upper left only", 0xF0, 0x00, 0x00, U'\u2598', U'\U0001FB00'},
        {"bottom right", 0x00, 0x00, 0x0F, U'\u2597', U'\U0001FB1E'},
        {"sparse dots stay off", 0x11, 0x11, 0x11, U' ', U' '},
    };
    for (const auto& c : cases) {
        std::uint8_t glyph[16];
        for (int y = 0; y < 16; ++y) glyph[y] = y < 5 ? c.top : y < 10 ? c.middle : c.bottom;
        EXPECT_EQ(blockForGlyph(glyph, 16, BlockStyle::quadrants), c.quadrant) << c.what;
        EXPECT_EQ(blockForGlyph(glyph, 16, BlockStyle::sextants), c.sextant) << c.what;
    }
}

TEST(TerminalScreen, RedefinedGlyphsBecomeBlocksOthersStayText) {
    auto m = textMachine();
    putCell(*m, 10, 3, 208, 0x0F);
    putCell(*m, 11, 3, 209, 0x0F);
    putCell(*m, 12, 3, 'A', 0x0F);
    // The pointer's first glyph becomes an arrow tip: the upper left quarter filled.
    auto& font = m->video().planes[2];
    for (int line = 0; line < 16; ++line) {
        font[208 * 32 + line] = line < 8 ? 0xF0 : 0x00;
    }
    const ScreenModel screen = model(*m);
    EXPECT_EQ(screen.at(10, 3).ch, U'\u2598');
    EXPECT_EQ(screen.at(11, 3).ch, cp437::toUnicode(209)) << "untouched glyph";
    EXPECT_EQ(screen.at(12, 3).ch, U'A');
    // The ROM is what the font started as.
    EXPECT_EQ(std::memcmp(&font[209 * 32], &kRomFont8x16[209 * 16], 16), 0);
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
    EXPECT_EQ(colourModeFor("truecolor", "xterm"), ColourMode::truecolor);
    EXPECT_EQ(colourModeFor("24bit", "screen"), ColourMode::truecolor);
    EXPECT_EQ(colourModeFor(nullptr, "xterm-256color"), ColourMode::palette256);
    EXPECT_EQ(colourModeFor("", "tmux-256color"), ColourMode::palette256);
    EXPECT_EQ(colourModeFor(nullptr, "linux"), ColourMode::palette16);
    EXPECT_EQ(colourModeFor(nullptr, nullptr), ColourMode::palette16);
}

}  // namespace
}  // namespace qx2::terminal
