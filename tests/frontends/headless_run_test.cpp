// Whole headless runs: the command-line contract that scripts and demos rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/child_process.h"
#include "frontends/headless/headless.h"
#include "support/headless_run.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

// Drives whole headless runs and checks what a caller can see of them: the exit status, the text
// on standard error and the files left behind. A test hands its script to run, which saves it as
// script.txt in the test's own directory and passes the path to runScriptAt; that fills in the
// options and runs the host in the same directory, where read and exists then look for the
// outputs. Scripts normally finish with Alt+E, which leaves the program. Status 0 is a normal end,
// 2 a bad script or a failed write, 3 a script that ran out too early.
class HeadlessRun : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's directory.
    HeadlessRun() : dir_(fs::temp_directory_path() / ("qx2-headless-" + std::to_string(getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::create_directories(dir_);
    }
    ~HeadlessRun() override { fs::remove_all(dir_); }

    int run(const std::string& script, std::vector<std::string> args = {}, Adapter adapter = Adapter::vga) {
        const fs::path path = dir_ / "script.txt";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before the run opens it. A second run in the same test overwrites it.
        std::ofstream(path) << script;
        return runScriptAt(path.string(), std::move(args), adapter);
    }
    // Runs with --script=`script` as given.
    int runScriptAt(const std::string& script, std::vector<std::string> args = {}, Adapter adapter = Adapter::vga) {
        HostOptions options;
        options.script = script;
        options.programArgs = std::move(args);
        options.personality.adapter = adapter;
        // Relative names in a script, such as a.png, land in dir_, which is why the tests can look
        // them up there.
        return testing::runHeadlessIn(dir_, std::move(options));
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file; use exists
    // where the difference matters.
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
    // The second run writes to the same names, so the first run's contents must be held in memory
    // before it starts.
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
    // Cell 75 starts at digit 2 * 75 = 150, written here as 2 * 74 + 2.
    EXPECT_EQ(lines[26].substr(2 * 74 + 2, 2), "9E");  // the hot E of Exit
    std::istringstream dac(read("d.txt"));
    int count = 0;
    for (std::string line; std::getline(dac, line); ++count) {
        ASSERT_EQ(line.size(), 8u) << line;
    }
    EXPECT_EQ(count, 256);
    // Eight characters and a newline make 9 bytes a line, so DAC entry 63 starts at byte 9 * 63 =
    // 567.
    EXPECT_EQ(read("d.txt").substr(9 * 63, 8), "37 37 37");  // colour 15 of the program's palette
}

TEST_F(HeadlessRun, ScriptThatRunsOutEndsWithStatusThree) {
    ::testing::internal::CaptureStderr();
    // No Alt+E here: the program is still running when the script has nothing more to give, and
    // that has a status of its own.
    EXPECT_EQ(run("wait 1s\n"), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "qx2: " + (dir_ / "script.txt").string() + ": the script ended while the program was still running\n");
}

TEST_F(HeadlessRun, MalformedScriptRunsNothing) {
    // The valid shot comes before the bad key on purpose: its file must not appear, which shows
    // that the whole script is parsed before any of it is carried out.
    EXPECT_EQ(run("shot early.png\nkey Nope\n"), 2);
    EXPECT_FALSE(exists("early.png"));
}

TEST_F(HeadlessRun, ADirectoryIsNoScript) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runScriptAt(dir_.string()), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is a directory"), std::string::npos);
}

TEST_F(HeadlessRun, ScriptFromStandardInput) {
    std::ofstream(dir_ / "piped.txt") << "wait 1s\nshot piped.png\nkey Alt+E\n";
    // Descriptor 0 belongs to the whole process, so a duplicate is kept and put back after the
    // run; otherwise later tests would read from piped.txt.
    const int saved = ::dup(STDIN_FILENO);
    const int file = ::open((dir_ / "piped.txt").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    ::dup2(file, STDIN_FILENO);
    ::close(file);
    const int status = runScriptAt("-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(exists("piped.png"));
}

// A file that cannot be written stops the run with status 2 and a message naming the line
// that asked for it, a `record` line included however much later its frame falls due.
TEST_F(HeadlessRun, WriteErrorsNameTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1s\nshot missing/a.png\n", "script.txt:2: cannot write 'missing/a.png'"},
        {"wait 1s\nscreen missing/a.txt\n", "script.txt:2: cannot write 'missing/a.txt'"},
        {"wait 1s\n# a comment\ndac missing/a.dac\n", "script.txt:3: cannot write 'missing/a.dac'"},
        {"wait 1s\nrecord missing/f 100ms\nwait 1s\n", "script.txt:2: cannot write 'missing/f0000.png'"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run(c.script), 2) << c.script;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.script << "\n" << errors;
    }
}

// A film stops the run at the first frame that cannot be written, as any output does: the
// frames before it are there, none after it, and nothing half-written.
TEST_F(HeadlessRun, FilmEndsAtAFrameThatCannotBeWritten) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> before;
        const char* message;
        const char* folder;              // where to look after
        std::vector<std::string> names;  // what it holds then
    };
    // In the first case film is a regular file, so not even frame 0 can be made and the test
    // directory holds only that file and the script. In the second, frames 0 to 2 are written and
    // frame 3 meets the directory, which stays and is therefore in the expected names.
    const Case cases[] = {
        {"a file where the film's folder should be", [](const fs::path& d) { std::ofstream(d / "film") << "x"; },
         ":2: cannot write 'film/f0000.png': Not a directory", ".", {"film", "script.txt"}},
        {"a directory at a frame's name", [](const fs::path& d) { fs::create_directories(d / "film" / "f0003.png"); },
         ":2: cannot write 'film/f0003.png': Is a directory", "film",
         {"f0000.png", "f0001.png", "f0002.png", "f0003.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the contents go, not dir_ itself, so that one case's frames cannot count for the
        // next.
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        c.before(dir_);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run("wait 1s\nrecord film/f 20ms\nwait 1s\nshot after.png\nkey Alt+E\n"), 2);
        // The whole of standard error is compared, so a second message from a later frame or from
        // the shot would fail the test.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "qx2: " + (dir_ / "script.txt").string() + c.message + "\n");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / c.folder)) names.push_back(entry.path().filename());
        // A directory is listed in no fixed order, while the expected names are sorted.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(exists("after.png"));
    }
}

TEST_F(HeadlessRun, ScriptErrorsReadFileLineMessage) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run("key Enter\nkey \x1b[31mRed\n"), 2);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The escape byte is shown as the four characters \x1B, so a script's text cannot send control
    // sequences to the terminal through the message.
    EXPECT_EQ(errors, "qx2: " + (dir_ / "script.txt").string() + ":2: unknown key '\\x1B[31mRed'\n");
}

// Typed UTF-8 reaches the program as code page 437: the save dialog shows the name as typed.
TEST_F(HeadlessRun, TypedTextArrivesInCodePage437) {
    ASSERT_EQ(run("wait 3s\nkey Alt+A\nwait 500ms\nkey Enter\nwait 2s\nkey F1\nwait 300ms\n"
                  "type caf\xc3\xa9 \xc2\xbd\nwait 300ms\nscreen dialog.txt\n"
                  "key Esc\nwait 500ms\nkey Esc\nwait 3s\nkey Alt+E\n"),
              0);
    // The text makes a round trip: the e with an acute accent becomes 82 in code page 437 and the
    // half sign AB, and the dump turns both back into UTF-8.
    EXPECT_NE(read("dialog.txt").find("caf\xc3\xa9 \xc2\xbd"), std::string::npos) << read("dialog.txt");
}

TEST_F(HeadlessRun, ProgramStatusIsPassedOn) {
    // An empty script still gives 0, not 3, because /help makes the program end by itself.
    EXPECT_EQ(run("", {"/help"}), 0);
    EXPECT_EQ(run("wait 1s\nkey Alt+E\n", {"/NOVGA"}), 0);
}

TEST_F(HeadlessRun, RecordingWritesFramesAtTheInterval) {
    ASSERT_EQ(run("record film 100ms\nwait 1s\nrecord off\nkey Alt+E\n"), 0);
    int frames = 0;
    while (exists("film" + std::string(4 - std::to_string(frames).size(), '0') + std::to_string(frames) + ".png")) ++frames;
    // One second at 100 ms gives 11 frames with both ends counted, at 0, 100 and so on up to 1000
    // ms. One more or fewer is allowed.
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 12);
}

// A film's frame shows what a shot at the same moment shows, and a frame that repeats the one
// before it is the same file again, whatever was there before.
TEST_F(HeadlessRun, FilmFramesAreTheShotsPictures) {
    // A file already stands where the third frame goes. With 20 ms between frames, 70 ms holds
    // four of them, at 0, 20, 40 and 60 ms, so this name is reached and one more follows it.
    std::ofstream(dir_ / "still0002.png") << "old";
    ASSERT_EQ(run("wait 3s\nkey Alt+A\nwait 1s\nkey Enter\nwait 2s\nshot a.png\nrecord still 20ms\n"
                  "wait 70ms\nrecord off\nshot b.png\nkey Esc\nwait 1s\nkey Alt+E\n"),
              0);
    // Decodes to plain RGB, so pictures are compared by their pixels and not by how the PNG was
    // packed. An unreadable file gives an empty vector, which is why the first shot is checked for
    // being non-empty before anything is compared with it.
    const auto pixels = [&](const std::string& name) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<png_byte> rgb;
        if (!png_image_begin_read_from_file(&image, (dir_ / name).c_str())) {
            ADD_FAILURE() << name << ": " << image.message;
            return rgb;
        }
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << name;
        return rgb;
    };
    const std::vector<png_byte> shot = pixels("a.png");
    ASSERT_FALSE(shot.empty());
    // The two shots stand on either side of the film. Only if they agree can one picture be
    // expected of all four frames.
    ASSERT_EQ(pixels("b.png"), shot) << "the article moved while the film ran";
    const char* frames[] = {"still0000.png", "still0001.png", "still0002.png", "still0003.png"};
    for (const char* frame : frames) EXPECT_EQ(pixels(frame), shot) << frame;
    EXPECT_EQ(read("still0001.png"), read("still0000.png"));
    // 0001 repeats 0000; 0002 is written over the old file there, and 0003 repeats it.
    EXPECT_EQ(fs::hard_link_count(dir_ / "still0000.png"), 2u);
    // Two pairs of names give a count of 2 each; if all four shared one file the count would be 4.
    EXPECT_EQ(fs::hard_link_count(dir_ / "still0003.png"), 2u);
    EXPECT_EQ(read("still0002.png"), read("still0000.png"));
}

// Dumps and shots replace only a regular file (keeping its mode), write through a link, and
// refuse a directory.
TEST_F(HeadlessRun, OutputsReplaceOnlyFiles) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> before;
        const char* command;
        int status;
        std::function<bool(const fs::path&)> after;
    };
    // Root may write to a file in spite of its permission bits, so the read-only case succeeds for
    // root and fails for others. The mode must be unchanged either way.
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "out"); }, "screen out", 2,
         [](const fs::path& d) { return fs::is_directory(d / "out"); }},
        {"a read-only file",
         [](const fs::path& d) {
             std::ofstream(d / "out") << "old";
             fs::permissions(d / "out", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         "dac out", root ? 0 : 2,
         [](const fs::path& d) {
             return fs::status(d / "out").permissions() ==
                    (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }},
        {"a link",
         [](const fs::path& d) {
             // The old content is 3 bytes long, so a size above 1000 afterwards shows that the
             // picture went through the link into this file.
             std::ofstream(d / "real.png") << "old";
             fs::create_symlink("real.png", d / "out");
         },
         "shot out", 0,
         [](const fs::path& d) { return fs::is_symlink(d / "out") && fs::file_size(d / "real.png") > 1000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        c.before(dir_);
        EXPECT_EQ(run(std::string("wait 2s\n") + c.command + "\nkey Alt+E\n"), c.status);
        EXPECT_TRUE(c.after(dir_));
    }
}

TEST_F(HeadlessRun, DashIsStandardOutputForTextDumps) {
    // Text still in the stdio buffer would otherwise end up in the capture file, ahead of the
    // dumps.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int capture = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDOUT_FILENO);
    ::close(capture);
    const int status = run("wait 2s\nscreen -\ndac -\nkey Alt+E\n");
    // The buffer must be emptied while descriptor 1 still points to the capture file, or the rest
    // of the dumps would go to the real output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(exists("-"));
    std::istringstream out(read("stdout"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 50u + 256u);
    EXPECT_NE(lines[1].find("Articles"), std::string::npos);
    EXPECT_EQ(lines[50 + 63], "37 37 37");  // the DAC follows the screen
}

// Run as root in a mount namespace of its own: writing into a device leaves it a device.
TEST_F(HeadlessRun, OutputsIntoDevicesLeaveThemDevices) {
    fs::create_directory(dir_ / "dev");
    const std::string report =
        test::withPrivateDevices((dir_ / "dev").string(), [&](const std::string& d) {
            // Problems are gathered as text and returned, so one report can name several of them;
            // an empty one means success.
            std::string problems;
            fs::create_symlink(d + "/null", d + "/to-null");
            if (run("wait 2s\nshot " + d + "/null\nscreen " + d + "/null\ndac " + d +
                    "/to-null\nkey Alt+E\n") != 0) {
                problems += "writing into null failed; ";
            }
            // The full device refuses data with a "no space" error, so this run must end like any
            // failed write.
            if (run("wait 2s\nshot " + d + "/full\nkey Alt+E\n") != 2) problems += "full took a shot; ";
            // Standard output on the null device: "-" and a link to the output both write into it.
            fs::create_symlink("/proc/self/fd/1", d + "/stdout");
            // The link made above leads to whatever descriptor 1 is at the time, so the null
            // device has to be put there before the run that writes through it.
            const int null = ::open((d + "/null").c_str(), O_WRONLY);
            if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) return std::string("cannot put stdout on null");
            ::close(null);
            if (run("wait 2s\nscreen -\ndac -\nscreen " + d + "/stdout\nkey Alt+E\n") != 0) {
                problems += "writing to standard output failed; ";
            }
            std::fflush(stdout);
            problems += test::changedDevices(d);
            // The links must survive as well: an output that replaced its name, rather than
            // writing through it, would leave a regular file here.
            for (const char* name : {"/to-null", "/stdout"}) {
                if (!fs::is_symlink(d + name)) problems += std::string(name) + " is no link now; ";
            }
            return problems;
        });
    // A skip report is not empty, so it has to be dealt with before the comparison.
    if (test::isSkip(report)) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

TEST_F(HeadlessRun, AMinuteOfProgramTimeIsQuick) {
    // The script waits in program time while this clock measures real time; the test fails if
    // waits are slept through.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run("wait 60s\nkey Alt+E\n"), 0);
    // Generous for sanitizer builds; an optimised build takes a small fraction of this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace qx2
