// The configuration file and where it and the remembered state live.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "frontends/common/config_file.h"
#include "frontends/common/user_dirs.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

// The text holds what the parser must put up with: a UTF-8 byte order mark before the first line,
// comments with and without indent, an empty line, blanks around names and values, a CR before a
// line feed, and a last line with no line feed at all.
TEST(ConfigFile, SettingsBecomeDefaults) {
    HostOptions options;
    const auto errors = applyConfig(
        "\xEF\xBB\xBF# my qx2\n"
        "adapter = ega\n"
        "\n"
        "  fullscreen=yes  \r\n"
        "integer-scale = no\n"
        "no-mouse = on\n"
        "printer = |lp -o raw\n"
        "heap-limit = 64K\n"
        "   # indented comment\n"
        "terminal = yes\n"
        "escape-timeout = 100",
        options);
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front().line << ": " << errors.front().message;
    EXPECT_EQ(options.personality.adapter, Adapter::ega);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.integerScaling, false);
    // The option is a negative one, so "on" has to clear the flag.
    EXPECT_FALSE(options.personality.mouseDriver);
    // Blanks inside a value and the leading bar are kept; only those around the value go.
    EXPECT_EQ(options.printer, "|lp -o raw");
    // The K suffix multiplies by 1024: 64 * 1024 = 65536.
    EXPECT_EQ(options.personality.heapLimit, 65536u);
    EXPECT_EQ(options.frontEnd, FrontEnd::terminal);
    EXPECT_EQ(options.escapeTimeoutMs, 100);
    EXPECT_TRUE(options.programArgs.empty());
}

// Both sources write to the same HostOptions, the file first and the arguments second, so whatever
// the command line names replaces the file's value. --window displaces "terminal = yes" because
// both set frontEnd.
TEST(ConfigFile, TheCommandLineWins) {
    HostOptions options;
    ASSERT_TRUE(applyConfig("adapter = cga\nfullscreen = yes\nterminal = yes\n", options).empty());
    const char* argv[] = {"qx2", "--adapter=mda", "--fullscreen=no", "--window"};
    HostRequest request;
    ASSERT_FALSE(parseHostOptions(4, argv, options, request));
    EXPECT_EQ(options.personality.adapter, Adapter::mda);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_EQ(options.frontEnd, FrontEnd::window);
}

// Lines count from 1. The first nine each hold one mistake and the tenth is right, which shows
// that a bad line does not stop the ones after it.
TEST(ConfigFile, EveryBadLineIsNamed) {
    HostOptions options;
    const auto errors = applyConfig(
        "adapter = hercules\n"
        "fullscreen\n"
        "frobnicate = 1\n"
        "--adapter = ega\n"
        "script = demo.txt\n"
        "fullscreen = maybe\n"
        "window = no\n"
        "cpu-pace = 0\n"
        "printer =\n"
        "adapter = vga\n",
        options);
    const std::map<int, std::string> expected = {
        {1, "unknown adapter 'hercules'"},
        {2, "expected \"option = value\""},
        {3, "unknown option 'frobnicate'"},
        {4, "without its dashes ('adapter', not '--adapter')"},
        {5, "'script' can only be given on the command line"},
        {6, "fullscreen takes yes or no"},
        {7, "'window = no' chooses nothing"},
        {8, "cpu-pace needs a number of nanoseconds"},
        {9, "printer needs a value"},
    };
    std::map<int, std::string> found;
    for (const ConfigError& error : errors) found[error.line] = error.message;
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [line, message] : expected) {
        // A line with no error gives an empty string here and fails the search. Only part of the
        // message is compared, so the words around it may change.
        EXPECT_NE(found[line].find(message), std::string::npos) << "line " << line << ": " << found[line];
    }
    // The lines that are right still count.
    EXPECT_EQ(options.personality.adapter, Adapter::vga);
}

TEST(ConfigFile, EveryOptionOfTheHelpTextCanBeNamed) {
    const std::string help = hostOptionsHelp();
    // A name starts four characters past the match, after the two blanks and two dashes, and ends
    // at "=", a blank or a line end: "  --adapter=ega" would give "adapter".
    for (std::size_t at = 0; (at = help.find("  --", at)) != std::string::npos; ++at) {
        const std::size_t start = at + 4;
        const std::size_t end = help.find_first_of("= \n", start);
        const std::string name = help.substr(start, end - start);
        EXPECT_TRUE(hostOptionForm(name)) << name;
    }
}

TEST(ConfigFile, FileErrorsNameTheFileAndLine) {
    const fs::path dir = fs::temp_directory_path() / ("qx2-config-" + std::to_string(getpid()));
    fs::create_directories(dir);
    HostOptions options;
    // A missing file is no error, as a user need not have one.
    EXPECT_TRUE(applyConfigFile(dir / "absent", options).empty());
    std::ofstream(dir / "config") << "# ok\nadapter = mcga\nadapter: ega\n";
    const auto messages = applyConfigFile(dir / "config", options);
    ASSERT_EQ(messages.size(), 1u);
    // rfind from position 0 can match only at the start, so the message must begin with the path
    // and line.
    EXPECT_EQ(messages[0].rfind((dir / "config").string() + ":3: expected", 0), 0u) << messages[0];
    EXPECT_EQ(options.personality.adapter, Adapter::mcga);
    // A directory stands in for something that exists but cannot be read as a file.
    const auto unreadable = applyConfigFile(dir, options);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_NE(unreadable[0].find("cannot read it"), std::string::npos) << unreadable[0];
    fs::remove_all(dir);
}

TEST(UserDirectories, FollowTheXdgRules) {
    struct Case {
        std::map<std::string, std::string> environment;
        const char* config;
        const char* state;
    };
    // An empty expected path means that no directory is found. The two are worked out apart: with
    // XDG_CONFIG_HOME set but no HOME, there is a place for the configuration and none for the
    // state.
    const Case cases[] = {
        {{{"HOME", "/home/ann"}}, "/home/ann/.config/qx2", "/home/ann/.local/state/qx2"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_STATE_HOME", "/st"}},
         "/cfg/qx2", "/st/qx2"},
        // Relative or empty values are ignored.
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
         "/home/ann/.config/qx2", "/home/ann/.local/state/qx2"},
        {{{"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/qx2", ""},
        {{{"HOME", "relative"}}, "", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        // Gives null for an unset variable, as getenv does, so that unset and empty stay
        // different. The pointer stays good because the case's map outlives both calls.
        const Environment environment = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(configDirectory(environment).value_or("").string(), c.config);
        EXPECT_EQ(stateDirectory(environment).value_or("").string(), c.state);
    }
}

}  // namespace
}  // namespace qx2
