// Whole headless runs: the command-line contract that scripts and demos rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontends/headless/headless.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

class HeadlessRun : public ::testing::Test {
protected:
    HeadlessRun() : dir_(fs::temp_directory_path() / ("qx2-headless-" + std::to_string(getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::create_directories(dir_);
    }
    ~HeadlessRun() override { fs::remove_all(dir_); }

    int run(const std::string& script, std::vector<std::string> args = {}, Adapter adapter = Adapter::vga) {
        const fs::path path = dir_ / "script.txt";
        std::ofstream(path) << script;
        HostOptions options;
        options.frontEnd = FrontEnd::headless;
        options.script = path.string();
        options.programArgs = std::move(args);
        options.personality.adapter = adapter;
        const fs::path previous = fs::current_path();
        fs::current_path(dir_);
        const int status = runHeadless(options);
        fs::current_path(previous);
        return status;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << file.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

    fs::path dir_;
};

TEST_F(HeadlessRun, IdenticalScriptsGiveIdenticalFiles) {
    const std::string script =
        "wait 2s\nkey Alt+I\nwait 300ms\nkey Down\nshot a.png\nscreen a.txt\ndac a.dac\nkey Esc\nkey Alt+E\n";
    ASSERT_EQ(run(script), 0);
    const std::string shot = read("a.png"), screen = read("a.txt"), dac = read("a.dac");
    ASSERT_EQ(run(script), 0);
    EXPECT_EQ(read("a.png"), shot);
    EXPECT_EQ(read("a.txt"), screen);
    EXPECT_EQ(read("a.dac"), dac);
}

TEST_F(HeadlessRun, DumpFormats) {
    ASSERT_EQ(run("wait 2s\nscreen s.txt\ndac d.txt\nkey Alt+E\n"), 0);
    std::istringstream screen(read("s.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(screen, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_NE(lines[1].find("Articles"), std::string::npos);
    EXPECT_EQ(lines[25].size(), 160u);
    EXPECT_EQ(lines[25].substr(0, 2), "08");         // row 0 starts with the dark bar
    EXPECT_EQ(lines[26].substr(2 * 74 + 2, 2), "9E");  // the hot E of Exit
    std::istringstream dac(read("d.txt"));
    int count = 0;
    for (std::string line; std::getline(dac, line); ++count) {
        ASSERT_EQ(line.size(), 8u) << line;
    }
    EXPECT_EQ(count, 256);
    EXPECT_EQ(read("d.txt").substr(9 * 63, 8), "37 37 37");  // colour 15 of the program's palette
}

TEST_F(HeadlessRun, ScriptThatRunsOutEndsWithStatusThree) {
    EXPECT_EQ(run("wait 1s\n"), 3);
}

TEST_F(HeadlessRun, MalformedScriptRunsNothing) {
    EXPECT_EQ(run("shot early.png\nkey Nope\n"), 2);
    EXPECT_FALSE(exists("early.png"));
}

TEST_F(HeadlessRun, ProgramStatusIsPassedOn) {
    EXPECT_EQ(run("", {"/help"}), 0);
    EXPECT_EQ(run("wait 1s\nkey Alt+E\n", {"/NOVGA"}), 0);
}

TEST_F(HeadlessRun, RecordingWritesFramesAtTheInterval) {
    ASSERT_EQ(run("record film 100ms\nwait 1s\nrecord off\nkey Alt+E\n"), 0);
    int frames = 0;
    while (exists("film" + std::string(4 - std::to_string(frames).size(), '0') + std::to_string(frames) + ".png")) ++frames;
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 12);
}

TEST_F(HeadlessRun, AMinuteOfProgramTimeIsQuick) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run("wait 60s\nkey Alt+E\n"), 0);
    // Generous for sanitizer builds; an optimised build takes a small fraction of this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace qx2
