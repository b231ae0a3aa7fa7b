// The headless script language.
#include <gtest/gtest.h>

#include "frontends/headless/script.h"

namespace qx2 {
namespace {

using Kind = ScriptCommand::Kind;

// Checks the script language without running a program: parseScript turns text into commands and
// collects errors with their line numbers, nextTypedKey splits a type command's text into
// keystrokes, and quoteForMessage and parseDuration are tried on their own as well. Most tests go
// through a table of cases, and name the case in the failure message. Errors are checked before
// commands are indexed, or the number of commands is, since a rejected line would shift or shorten
// the list.
TEST(Script, CommandsParse) {
    std::vector<ScriptError> errors;
    const auto commands = parseScript(
        "# a comment\n"
        "key Alt+A   # trailing comment\n"
        "key L\n"
        "key Ctrl+Break\n"
        "type a #b\n"
        "mouse 100 80\n"
        "cell 10 5\n"
        "press left\nrelease right\nclick middle\n"
        "wait 300ms\nwait 2s\nwait 1.5s\n"
        "screen out.txt\nshot out.png\ndac out.dac\n"
        "record film/f 100ms\nrecord off\n",
        errors);
    // The message after << is evaluated only when the check fails, so errors[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(errors.empty()) << errors[0].line << ": " << errors[0].message;
    const std::vector<Kind> kinds = {Kind::key,   Kind::key,     Kind::key,   Kind::type,
                                     Kind::mouse, Kind::cell,    Kind::press, Kind::release,
                                     Kind::click, Kind::wait,    Kind::wait,  Kind::wait,
                                     Kind::screen, Kind::shot,   Kind::dac,   Kind::record,
                                     Kind::recordOff};
    // Eighteen lines give seventeen commands, as the first is only a comment. The size must match
    // before the entries below are indexed.
    ASSERT_EQ(commands.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(commands[i].kind, kinds[i]) << i;
    EXPECT_EQ(commands[0].key.scanCode, 0x1E);
    // With Alt held, a letter has a scan code but no character.
    EXPECT_EQ(commands[0].key.ascii, 0);
    EXPECT_EQ(commands[1].key.ascii, 'L');
    EXPECT_TRUE(commands[2].key.isBreak);
    EXPECT_EQ(commands[3].text, "a #b");  // type keeps "#b" as text
    EXPECT_EQ(commands[3].line, 5);
    EXPECT_EQ(commands[5].x, 10);
    EXPECT_EQ(commands[6].button, 1);
    // Durations are held in nanoseconds: 1.5 s is 1,500,000,000.
    EXPECT_EQ(commands[11].duration, 1'500'000'000u);
    EXPECT_EQ(commands[15].path, "film/f");
    EXPECT_EQ(commands[15].duration, 100'000'000u);
}

// Typed text is UTF-8; characters beyond ASCII come as their code page 437 code.
TEST(Script, TypedTextGivesOneKeystrokePerCharacter) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;  // scan code, character
    };
    // Characters with a key of their own carry its scan code, shifted ones included: # is on the 3
    // key, 04. Those beyond ASCII have scan code 0 and only the character, such as 82 for the
    // accented e.
    const Case cases[] = {
        {"a #B", {{0x1E, 'a'}, {0x39, ' '}, {0x04, '#'}, {0x30, 'B'}}},
        {"caf\xc3\xa9", {{0x2E, 'c'}, {0x1E, 'a'}, {0x21, 'f'}, {0x00, 0x82}}},
        {"\xc3\x9f\xe2\x96\x91\xe2\x98\xba", {{0x00, 0xE1}, {0x00, 0xB0}, {0x00, 0x01}}},
    };
    for (const Case& c : cases) {
        std::vector<ScriptError> errors;
        const auto commands = parseScript(std::string("type ") + c.text, errors);
        ASSERT_TRUE(errors.empty()) << c.text << ": " << errors[0].message;
        ASSERT_EQ(commands.size(), 1u) << c.text;
        // This view points into the command's text, so commands must outlive it. Each call to
        // nextTypedKey takes one character off its front, and the loop ends when no keystroke
        // comes back.
        std::string_view rest = commands[0].text;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;
        while (const auto stroke = nextTypedKey(rest)) keys.emplace_back(stroke->scanCode, stroke->ascii);
        // Tells a text that was used up from one where the loop stopped at a character it could
        // not type.
        EXPECT_TRUE(rest.empty()) << c.text;
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

// A long `type` line is held as its text, not as a command per keystroke.
TEST(Script, LongTypedTextStaysOneCommand) {
    std::vector<ScriptError> errors;
    const auto commands = parseScript("type " + std::string(1 << 20, 'x') + "\nkey Enter\n", errors);
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(commands.size(), 2u);
    // The text is 1,048,576 characters long, and one command for each would make a list of that
    // length.
    EXPECT_EQ(commands[0].text.size(), std::size_t{1} << 20);
    EXPECT_EQ(commands[1].line, 2);
}

TEST(Script, ByteOrderMarkAtTheStartIsAccepted) {
    std::vector<ScriptError> errors;
    // The mark is accepted only at the very start; the malformed lines below include one after
    // "key ", where it makes the key's name unknown.
    const auto commands = parseScript("\xEF\xBB\xBFkey Enter\n", errors);
    EXPECT_TRUE(errors.empty()) << errors[0].message;
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].key.ascii, 0x0D);
}

TEST(Script, KeysGiveThePcsScanCodes) {
    struct Case {
        const char* name;
        std::uint8_t scan, ascii;
    };
    // Arrows, function keys and Alt combinations give character 0. Ctrl with a letter keeps the
    // low five bits of its code: C is 43 hex, which leaves 03. The entry alt+g shows that case
    // does not matter in a modifier or a letter.
    const Case cases[] = {{"Enter", 0x1C, 0x0D}, {"Esc", 0x01, 0x1B}, {"Tab", 0x0F, 0x09},
                          {"Backspace", 0x0E, 0x08}, {"Space", 0x39, 0x20}, {"Up", 0x48, 0},
                          {"PgDn", 0x51, 0}, {"F1", 0x3B, 0}, {"F2", 0x3C, 0}, {"F12", 0x86, 0},
                          {"Alt+E", 0x12, 0}, {"alt+g", 0x22, 0}, {"Ctrl+C", 0x2E, 0x03},
                          {"Shift+Tab", 0x0F, 0}, {"Ins", 0x52, 0}, {"Del", 0x53, 0}};
    for (const Case& c : cases) {
        std::vector<ScriptError> errors;
        const auto commands = parseScript(std::string("key ") + c.name, errors);
        ASSERT_EQ(commands.size(), 1u) << c.name;
        EXPECT_EQ(commands[0].key.scanCode, c.scan) << c.name;
        EXPECT_EQ(commands[0].key.ascii, c.ascii) << c.name;
    }
}

TEST(Script, MalformedLinesAreReportedWithTheirNumbers) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The euro sign is valid UTF-8 but not in code page 437, so it is quoted as it is, while a
    // lone E9 byte is not UTF-8 and is escaped. The key with a byte order mark is written as two
    // literals because the E of Enter would otherwise be read as another hex digit.
    const Case cases[] = {
        {"jump", "unknown command"},       {"key", "usage: key NAME"},
        {"key Hyper+Q", "unknown key"},    {"key Alt+F1 x", "usage"},
        {"mouse 1", "usage: mouse X Y"},   {"mouse -1 5", "bad coordinates"},
        {"cell 80 0", "bad coordinates"},  {"press thumb", "unknown button"},
        {"wait 5", "bad duration"},        {"wait fast", "bad duration"},
        {"screen", "usage: screen FILE"},  {"record x 0s", "bad interval"},
        {"type", "type needs text"},
        {"record x 999us", "bad interval '999us' (at least 1ms)"},
        {"type a\tb", "cannot type the character '\\x09'"},
        {"type \xe2\x82\xac", "cannot type the character '\xe2\x82\xac'"},
        {"type caf\xe9", "the text is not UTF-8 at '\\xE9'"},
        {"key \xEF\xBB\xBF" "Enter", "unknown key"},
        {"\x1b[2J\x07", "unknown command '\\x1B[2J\\x07'"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptError> errors;
        // The blank second line must be counted for the bad line to be number 3. Good lines before
        // and after it show that it gives exactly one error and spoils nothing around it.
        parseScript(std::string("key Enter\n\n") + c.line + "\nkey Esc\n", errors);
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].line, 3) << c.line;
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << c.line << ": " << errors[0].message;
    }
}

// Messages quote what the line said, but never a terminal control, a NUL or a whole huge line.
TEST(Script, QuotedExcerptsAreShortAndPrintable) {
    struct Case {
        std::string text, quoted;
    };
    // The text with a NUL needs its length given, or the string would end at the NUL. Backslashes
    // are doubled so that a real one cannot pass for an escape. The cut at 40 counts the
    // characters of the source, not of the output.
    const Case cases[] = {
        {"plain", "'plain'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {std::string("a\0b", 3), "'a\\x00b'"},
        {"\x1b]0;title\x07", "'\\x1B]0;title\\x07'"},
        {"\xc2\x9b" "31m", "'\\xC2\\x9B31m'"},  // the one-byte CSI
        {"\xff\xfe", "'\\xFF\\xFE'"},
        {"back\\slash", "'back\\\\slash'"},
        {std::string(100, 'x'), "'" + std::string(40, 'x') + "...'"},
        {std::string(100, '\x1b'), "'" + [] {
             std::string s;
             // Each escape is four characters, so 40 of them make 160 in the quoted text.
             for (int i = 0; i < 40; ++i) s += "\\x1B";
             return s;
         }() + "...'"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteForMessage(c.text), c.quoted) << c.text;
    std::vector<ScriptError> errors;
    // Even a name of 50 million characters must give a short message: 40 of them, the dots and a
    // few words stay below 100.
    parseScript("key " + std::string(50'000'000, 'q'), errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_LT(errors[0].message.size(), 100u);
}

TEST(Script, Durations) {
    EXPECT_EQ(parseDuration("300ms"), 300'000'000u);
    EXPECT_EQ(parseDuration("2s"), 2'000'000'000u);
    EXPECT_EQ(parseDuration("250us"), 250'000u);
    EXPECT_EQ(parseDuration("0.5s"), 500'000'000u);
    // No value comes back for a negative duration, a unit without a number, a number without a
    // unit, or 1e9999, which is beyond the range of a double.
    EXPECT_FALSE(parseDuration("-1s"));
    EXPECT_FALSE(parseDuration("s"));
    EXPECT_FALSE(parseDuration("10"));
    EXPECT_FALSE(parseDuration("1e9999s"));
}

}  // namespace
}  // namespace qx2
