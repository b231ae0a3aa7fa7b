// The terminal's input parser, fed from strings.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/terminal/input_parser.h"

namespace qx2::terminal {

// Printed when a case fails.
void PrintTo(const InputEvent& e, std::ostream* os) {
    // Codes are cast to int because a std::uint8_t would print as a character. The stream is put
    // back to decimal after the hexadecimal codes, as the setting would otherwise stick. The key
    // for 'a' prints as key{1e,61}.
    switch (e.type) {
        case InputEvent::Type::key:
            *os << "key{" << std::hex << int(e.key.scanCode) << "," << int(e.key.ascii) << std::dec
                << "}";
            break;
        case InputEvent::Type::ctrlBreak: *os << "break"; break;
        case InputEvent::Type::mouse:
            *os << "mouse{" << e.x << "," << e.y << (e.pixels ? " px" : "") << " buttons "
                << int(e.buttons) << " shift " << int(e.shift) << "}";
            break;
        case InputEvent::Type::modeReport: *os << "mode{" << e.mode << "=" << e.value << "}"; break;
        case InputEvent::Type::cellSize: *os << "cell{" << e.x << "x" << e.y << "}"; break;
    }
}

namespace {

// Escape timeout in milliseconds, on the same scale as the times passed to feed and expire.
constexpr int kTimeout = 50;

// The type is left at InputEvent's default, which these expectations need to be key.
InputEvent key(std::uint8_t scan, std::uint8_t ascii) {
    InputEvent e;
    e.key = {scan, ascii};
    return e;
}
// A break is marked twice, by the event's type and by the flag in its key, and the parser is
// expected to set both.
InputEvent brk() {
    InputEvent e;
    e.type = InputEvent::Type::ctrlBreak;
    e.key.isBreak = true;
    return e;
}
// Positions count from 0 while the terminal's reports count from 1. Buttons are 1 for left, 2 for
// right and 4 for middle; shift is 2 for Shift, 4 for Ctrl and 8 for Alt. In the report
// "<28;2;3M", 28 is 4 + 8 + 16, the left button with Shift, Alt and Ctrl, which gives position
// 1,2, buttons 1 and shift 0Eh.
InputEvent mouse(int x, int y, std::uint8_t buttons, std::uint8_t shift = 0) {
    InputEvent e;
    e.type = InputEvent::Type::mouse;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    e.shift = shift;
    return e;
}
InputEvent modeReport(int mode, int value) {
    InputEvent e;
    e.type = InputEvent::Type::modeReport;
    e.mode = mode;
    e.value = value;
    return e;
}
// Takes width before height, the other way round from the report: "6;16;8t" is a cell 8 wide and
// 16 high.
InputEvent cellSize(int w, int h) {
    InputEvent e;
    e.type = InputEvent::Type::cellSize;
    e.x = w;
    e.y = h;
    return e;
}

// Everything `input` gives once any pending ESC has timed out.
std::vector<InputEvent> parseAll(const std::string& input) {
    InputParser parser(kTimeout);
    parser.feed(input, 1000);
    // The deadline itself already counts as timed out, so a trailing Esc is reported here, and an
    // unfinished "Esc [" becomes Alt+[.
    parser.expire(1000 + kTimeout);
    return parser.take();
}

struct Case {
    const char* what;
    std::string input;
    std::vector<InputEvent> expected;
};

// One table serves both the whole-input test and the split test. Some strings are written in two
// pieces because a hexadecimal escape swallows every hex digit after it: "\x1b" "A" in one piece
// would be read as a single, too large character. Numbers in sequences are capped at 65535, so a
// huge mouse coordinate, counted from 1, ends up as 65534. Dropped sequences are followed by a
// letter, which shows that parsing picks up again right behind them.
const std::vector<Case>& cases() {
    static const std::vector<Case> kCases = {
        {"letters and digits", "aZ7", {key(0x1E, 'a'), key(0x2C, 'Z'), key(0x08, '7')}},
        {"punctuation", "!/ ", {key(0x02, '!'), key(0x35, '/'), key(0x39, ' ')}},
        {"Enter", "\r", {key(0x1C, 0x0D)}},
        {"Ctrl+Enter", "\n", {key(0x1C, 0x0A)}},
        {"Tab and Shift+Tab", "\t\x1b[Z", {key(0x0F, 0x09), key(0x0F, 0x00)}},
        {"Backspace as DEL and BS", "\x7f\x08", {key(0x0E, 0x08), key(0x0E, 0x08)}},
        {"Ctrl+C is the keystroke 2E03h", "\x03", {key(0x2E, 0x03)}},
        {"Ctrl+A and Ctrl+Z", "\x01\x1a", {key(0x1E, 0x01), key(0x2C, 0x1A)}},
        {"Ctrl+backslash is the break", "\x1c", {brk()}},
        {"lone Esc", "\x1b", {key(0x01, 0x1B)}},
        {"Esc Esc", "\x1b\x1b", {key(0x01, 0x1B), key(0x01, 0x1B)}},
        {"Alt+letters", "\x1b" "x\x1b" "A", {key(0x2D, 0), key(0x1E, 0)}},
        {"Alt+digit", "\x1b" "1", {key(0x78, 0)}},
        {"Alt+Enter", "\x1b\r", {key(0x1C, 0)}},
        {"Alt+[ alone", "\x1b[", {key(0x1A, 0)}},
        {"Alt+O alone", "\x1bO", {key(0x18, 0)}},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
         {key(0x48, 0), key(0x50, 0), key(0x4D, 0), key(0x4B, 0)}},
        {"application-mode arrows", "\x1bOA\x1bOD", {key(0x48, 0), key(0x4B, 0)}},
        {"Ctrl+Right, Alt+Up, Shift+Left", "\x1b[1;5C\x1b[1;3A\x1b[1;2D",
         {key(0x74, 0), key(0x98, 0), key(0x4B, 0)}},
        {"Alt+Up as ESC ESC [ A", "\x1b\x1b[A", {key(0x98, 0)}},
        {"Home/End in both forms", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~",
         {key(0x47, 0), key(0x4F, 0), key(0x47, 0), key(0x4F, 0), key(0x47, 0), key(0x47, 0),
          key(0x4F, 0)}},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {key(0x52, 0), key(0x53, 0), key(0x49, 0), key(0x51, 0)}},
        {"Ctrl+PgDn", "\x1b[6;5~", {key(0x76, 0)}},
        {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {key(0x3B, 0), key(0x3C, 0), key(0x3D, 0), key(0x3E, 0)}},
        {"F1 as CSI, Shift+F1", "\x1b[P\x1b[1;2P", {key(0x3B, 0), key(0x54, 0)}},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {key(0x3F, 0), key(0x40, 0), key(0x41, 0), key(0x42, 0), key(0x43, 0), key(0x44, 0),
          key(0x85, 0), key(0x86, 0)}},
        {"Alt+F4", "\x1b[14;3~", {key(0x6B, 0)}},
        {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {key(0x3B, 0), key(0x3F, 0)}},
        {"keypad Enter", "\x1bOM", {key(0x1C, 0x0D)}},
        {"CP437 letters from UTF-8", "\xc3\xa9\xe2\x96\x91", {key(0, 0x82), key(0, 0xB0)}},
        {"characters CP437 lacks are dropped", "\xe2\x82\xac" "a", {key(0x1E, 'a')}},
        {"unknown sequences are dropped", "\x1b[200~\x1b[?1;2c\x1b[99x" "a", {key(0x1E, 'a')}},
        {"mouse press, drag, release",
         "\x1b[<0;10;5M\x1b[<32;11;6M\x1b[<0;11;6m",
         {mouse(9, 4, 1), mouse(10, 5, 1), mouse(10, 5, 0)}},
        {"right and middle buttons held together", "\x1b[<2;1;1M\x1b[<1;1;1M\x1b[<2;1;1m",
         {mouse(0, 0, 2), mouse(0, 0, 6), mouse(0, 0, 4)}},
        {"motion without buttons", "\x1b[<35;80;25M", {mouse(79, 24, 0)}},
        {"mouse with Shift, Alt and Ctrl", "\x1b[<28;2;3M", {mouse(1, 2, 1, 0x02 | 0x08 | 0x04)}},
        {"wheel notch away, towards: three Up, three Down", "\x1b[<64;5;5M\x1b[<65;5;5M",
         {key(0x48, 0), key(0x48, 0), key(0x48, 0), key(0x50, 0), key(0x50, 0), key(0x50, 0)}},
        {"wheel with Ctrl still scrolls", "\x1b[<80;5;5M", {key(0x48, 0), key(0x48, 0), key(0x48, 0)}},
        {"sideways wheel ignored, buttons untouched", "\x1b[<66;5;5M\x1b[<67;5;5M\x1b[<35;6;6M",
         {mouse(5, 5, 0)}},
        {"mode reports", "\x1b[?2026;2$y\x1b[?1016;0$y", {modeReport(2026, 2), modeReport(1016, 0)}},
        {"cell size report", "\x1b[6;16;8t", {cellSize(8, 16)}},
        // Hostile or broken input: numbers are bounded, over-long sequences dropped whole.
        {"huge SS3 modifier", "\x1bO99999999999M", {key(0x1C, 0x0D)}},
        {"huge CSI parameters", "\x1b[99999999999;99999999999~\x1b[1;99999999999A",
         {key(0x48, 0)}},
        {"huge mouse coordinates", "\x1b[<0;99999999999;99999999999M", {mouse(65534, 65534, 1)}},
        {"huge cell size", "\x1b[6;99999999999;8t", {cellSize(8, 65535)}},
        {"parameters past the sixteenth ignored",
         "\x1b[<0;5;5;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1M", {mouse(4, 4, 1)}},
        {"over-long CSI dropped", "\x1b[1" + std::string(100, ';') + "5~a", {key(0x1E, 'a')}},
        {"over-long SS3 dropped", "\x1bO" + std::string(100, '9') + "Ab", {key(0x30, 'b')}},
        {"broken UTF-8 keeps the next character", "\xc3" "a\xe2\x96" "b",
         {key(0x1E, 'a'), key(0x30, 'b')}},
    };
    return kCases;
}

TEST(TerminalInput, DecodesEachCase) {
    for (const Case& c : cases()) {
        EXPECT_EQ(parseAll(c.input), c.expected) << c.what << ": " << ::testing::PrintToString(c.input);
    }
}

// A terminal's bytes can come in any number of reads; within the escape timeout the split
// points must not matter.
TEST(TerminalInput, SplitAcrossReadsGivesTheSameEvents) {
    for (const Case& c : cases()) {
        // Both parts are non-empty, so an input of one byte has nothing to split and is skipped.
        for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
            InputParser parser(kTimeout);
            parser.feed(c.input.substr(0, cut), 1000);
            // One millisecond before the deadline, a pending Esc must survive, so that the second
            // part can still complete its sequence.
            parser.expire(1000 + kTimeout - 1);
            parser.feed(c.input.substr(cut), 1000 + kTimeout - 1);
            // The second part arrives at 1049, so an Esc in it runs out at 1099. Expiring at 1150
            // is past that for every cut.
            parser.expire(1000 + 3 * kTimeout);
            EXPECT_EQ(parser.take(), c.expected) << c.what << " cut at " << cut;
        }
    }
}

// Characters with the eighth bit set: text, unless the terminal's Meta key sets that bit (then
// Alt with the lower seven bits), in UTF-8 and as raw bytes, whole or split across reads.
TEST(TerminalInput, EighthBitIsTextOrMeta) {
    // With Meta on, the eighth bit is cleared and the rest is taken with Alt: E1h becomes 61h,
    // 'a', and gives scan code 1Eh without ASCII. The shade character lies above FFh and so stays
    // text. With Meta off, an E1h followed by "b" can't be UTF-8 and is read as Latin-1, giving
    // A0h in CP437, and the "b" is kept.
    const struct {
        const char* what;
        bool meta;
        std::string input;
        std::vector<InputEvent> expected;
    } cases[] = {
        {"a acute typed", false, "\xc3\xa1", {key(0, 0xA0)}},
        {"e acute and a shade", false, "\xc3\xa9\xe2\x96\x91", {key(0, 0x82), key(0, 0xB0)}},
        {"a Latin-1 byte, the next ones kept", false, "\xe1" "bc", {key(0, 0xA0), key(0x30, 'b'), key(0x2E, 'c')}},
        {"a Latin-1 byte at the end", false, "x\xe9", {key(0x2D, 'x'), key(0, 0x82)}},
        {"a C1 control is nothing", false, "\xc2\x81" "a", {key(0x1E, 'a')}},
        {"Alt+A from UTF-8", true, "\xc3\xa1", {key(0x1E, 0)}},
        {"Alt+A as a raw byte", true, "\xe1", {key(0x1E, 0)}},
        {"Alt+Shift+A", true, "\xc3\x81", {key(0x1E, 0)}},
        {"Alt+X, Alt+1", true, "\xc3\xb8\xc2\xb1", {key(0x2D, 0), key(0x78, 0)}},
        {"Alt+E as a raw byte between letters", true, "a\xe5" "b", {key(0x1E, 'a'), key(0x12, 0), key(0x30, 'b')}},
        {"other characters stay text", true, "\xe2\x96\x91", {key(0, 0xB0)}},
    };
    for (const auto& c : cases) {
        // Starting at 0 makes the first part empty, which covers the input arriving whole and also
        // lets one-byte inputs run.
        for (std::size_t cut = 0; cut < c.input.size(); ++cut) {
            InputParser parser(kTimeout);
            parser.setEighthBitIsMeta(c.meta);
            parser.feed(c.input.substr(0, cut), 1000);
            parser.feed(c.input.substr(cut), 1001);
            // A lead byte at the very end, like the E9h after "x", might still be the start of a
            // UTF-8 character. It has to come out as text once the timeout passes with nothing
            // behind it.
            parser.expire(1001 + kTimeout);
            EXPECT_EQ(parser.take(), c.expected) << c.what << " cut at " << cut;
        }
    }
}

TEST(TerminalInput, LoneEscWaitsForTheTimeout) {
    InputParser parser(kTimeout);
    parser.feed("\x1b", 1000);
    ASSERT_EQ(parser.deadline(), 1000u + kTimeout);
    parser.expire(1000 + kTimeout - 1);
    EXPECT_TRUE(parser.take().empty()) << "Esc reported before the timeout";
    parser.expire(1000 + kTimeout);
    EXPECT_EQ(parser.take(), std::vector<InputEvent>{key(0x01, 0x1B)});
    // With nothing pending there is no deadline, so a caller need not cut its wait short.
    EXPECT_FALSE(parser.deadline().has_value());
}

TEST(TerminalInput, KeyAfterTheTimeoutIsNotAlt) {
    InputParser parser(kTimeout);
    parser.feed("\x1b", 1000);
    // The Esc is given up at 1060, ten milliseconds before the "x" arrives. Had the "x" come in
    // time, the pair would have been the single key Alt+X.
    parser.expire(1000 + kTimeout + 10);
    parser.feed("x", 1000 + kTimeout + 20);
    EXPECT_EQ(parser.take(), (std::vector<InputEvent>{key(0x01, 0x1B), key(0x2D, 'x')}));
}

TEST(TerminalInput, TimeoutCountsFromTheEscNotFromEarlierInput) {
    InputParser parser(kTimeout);
    parser.feed("a", 1000);
    // The Esc comes in at 1200 together with "b", so it is due at 1250. Counted from the "a" at
    // 1000 it would have been overdue at once.
    parser.feed("b\x1b", 1200);
    parser.expire(1200 + kTimeout - 1);
    EXPECT_EQ(parser.take(), (std::vector<InputEvent>{key(0x1E, 'a'), key(0x30, 'b')}));
    parser.expire(1200 + kTimeout);
    EXPECT_EQ(parser.take(), std::vector<InputEvent>{key(0x01, 0x1B)});
}

TEST(TerminalInput, PixelMouseReportsAreMarked) {
    InputParser parser(kTimeout);
    parser.setPixelMouse(true);
    parser.feed("\x1b[<0;321;97M", 0);
    // Pixel positions count from 1 in the report as well, so 321;97 becomes 320,96. The numbers
    // look just like cells, and the flag alone tells a receiver which unit they are in.
    InputEvent expected = mouse(320, 96, 1);
    expected.pixels = true;
    EXPECT_EQ(parser.take(), std::vector<InputEvent>{expected});
}

// A source that hands out prepared chunks, one per read.
class ChunkSource : public ByteSource {
public:
    explicit ChunkSource(std::deque<std::string> chunks) : chunks_(std::move(chunks)) {}
    // False means the end of input and comes once the chunks are used up. An empty chunk still
    // returns true while adding nothing, which stands for a wait that ran out without bytes. The
    // timeout is recorded first, so the last call can be checked too.
    bool read(std::string& out, int timeoutMs) override {
        lastTimeout = timeoutMs;
        if (chunks_.empty()) return false;
        out += chunks_.front();
        chunks_.pop_front();
        return true;
    }
    // Starts at a value that no test passes, so a source that was never read can't be mistaken for
    // one read with -1.
    int lastTimeout = -2;

private:
    std::deque<std::string> chunks_;
};

// pump takes its clock as a plain function, so the time it reads has to live outside the test that
// sets it.
std::uint64_t fakeNow = 0;
std::uint64_t readFakeNow() { return fakeNow; }

// The first read finds nothing pending, so its timeout of -1 goes through unchanged, and the Esc
// arrives at 500, due at 550. At 520 the caller allows 1000 ms, but 30 remain, so 30 is what the
// source is given. That read brings nothing and the clock has not moved, so no Esc is reported.
// The third read brings "[A", which completes the sequence to a single Up key.
TEST(TerminalInput, PumpWaitsNoLongerThanAPendingEsc) {
    ChunkSource source({"\x1b", "", "[A"});
    InputParser parser(kTimeout);
    fakeNow = 500;
    EXPECT_TRUE(parser.pump(source, -1, &readFakeNow));
    EXPECT_EQ(source.lastTimeout, -1);
    fakeNow = 520;
    EXPECT_TRUE(parser.pump(source, 1000, &readFakeNow));
    EXPECT_EQ(source.lastTimeout, kTimeout - 20) << "the wait must end when the Esc times out";
    EXPECT_TRUE(parser.take().empty());
    EXPECT_TRUE(parser.pump(source, 1000, &readFakeNow));
    EXPECT_EQ(parser.take(), std::vector<InputEvent>{key(0x48, 0)});
    EXPECT_FALSE(parser.pump(source, 0, &readFakeNow)) << "end of input";
}

}  // namespace
}  // namespace qx2::terminal
