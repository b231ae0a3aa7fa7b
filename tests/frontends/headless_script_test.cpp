// The headless script language.
#include <gtest/gtest.h>

#include "frontends/headless/script.h"

namespace qx2 {
namespace {

using Kind = ScriptCommand::Kind;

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
    ASSERT_TRUE(errors.empty()) << errors[0].line << ": " << errors[0].message;
    const std::vector<Kind> kinds = {Kind::key,   Kind::key,     Kind::key,   Kind::key,  Kind::key,
                                     Kind::key,   Kind::key,     Kind::mouse,   Kind::cell,  Kind::press, Kind::release,
                                     Kind::click, Kind::wait,    Kind::wait,  Kind::wait, Kind::screen,
                                     Kind::shot,  Kind::dac,     Kind::record, Kind::recordOff};
    ASSERT_EQ(commands.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(commands[i].kind, kinds[i]) << i;
    EXPECT_EQ(commands[0].key.scanCode, 0x1E);
    EXPECT_EQ(commands[0].key.ascii, 0);
    EXPECT_EQ(commands[1].key.ascii, 'L');
    EXPECT_TRUE(commands[2].key.isBreak);
    EXPECT_EQ(commands[3].key.ascii, 'a');  // type keeps "#b" as text
    EXPECT_EQ(commands[5].key.ascii, '#');
    EXPECT_EQ(commands[6].key.ascii, 'b');
    EXPECT_EQ(commands[6].line, 5);
    EXPECT_EQ(commands[8].x, 10);
    EXPECT_EQ(commands[9].button, 1);
    EXPECT_EQ(commands[14].duration, 1'500'000'000u);
    EXPECT_EQ(commands[18].path, "film/f");
    EXPECT_EQ(commands[18].duration, 100'000'000u);
}

TEST(Script, KeysGiveThePcsScanCodes) {
    struct Case {
        const char* name;
        std::uint8_t scan, ascii;
    };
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
    const Case cases[] = {
        {"jump", "unknown command"},       {"key", "usage: key NAME"},
        {"key Hyper+Q", "unknown key"},    {"key Alt+F1 x", "usage"},
        {"mouse 1", "usage: mouse X Y"},   {"mouse -1 5", "bad coordinates"},
        {"cell 80 0", "bad coordinates"},  {"press thumb", "unknown button"},
        {"wait 5", "bad duration"},        {"wait fast", "bad duration"},
        {"screen", "usage: screen FILE"},  {"record x 0s", "bad interval"},
        {"type", "type needs text"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptError> errors;
        parseScript(std::string("key Enter\n\n") + c.line + "\nkey Esc\n", errors);
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].line, 3) << c.line;
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << c.line << ": " << errors[0].message;
    }
}

TEST(Script, Durations) {
    EXPECT_EQ(parseDuration("300ms"), 300'000'000u);
    EXPECT_EQ(parseDuration("2s"), 2'000'000'000u);
    EXPECT_EQ(parseDuration("250us"), 250'000u);
    EXPECT_EQ(parseDuration("0.5s"), 500'000'000u);
    EXPECT_FALSE(parseDuration("-1s"));
    EXPECT_FALSE(parseDuration("s"));
    EXPECT_FALSE(parseDuration("10"));
    EXPECT_FALSE(parseDuration("1e9999s"));
}

}  // namespace
}  // namespace qx2
