// Output files: what stands at the name decides how it is written, and a failure or an
// unfinished output never harms it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/child_process.h"
#include "common/output_file.h"

namespace qx2::test {
namespace {

namespace fs = std::filesystem;

// Drives writeOutputFile and OutputFile against real files, links, fifos and devices, and judges
// them by the bytes, mode bits and directory listing left behind. The fixture gives each test an
// empty directory and a fixed umask; a test puts something at a name, writes there, then compares.
// Listings matter as much as contents, since a stray temporary shows up only there. Tests that
// alter process-wide state, such as the umask, a resource limit, the working directory or standard
// output, put it back before they end.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of its statement, so the text is in the file before
// the mode changes; that is how a 0444 file can be filled at all. Setting the mode explicitly also
// bypasses the umask: 0666 stays 0666, where creation alone would give 0640.
void put(const fs::path& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// Follows links, so for a link this is the target's mode. The mask drops the file type bits; a
// missing name leaves the struct zeroed and gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class OutputFileTest : public ::testing::Test {
protected:
    OutputFileTest()
        : dir(fs::temp_directory_path() /
              ("qx2-output-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // The process id and test name keep parallel runs apart, but an id can come round again,
        // so leftovers of an earlier run are cleared first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Pins the mode of new files whatever the caller's umask is: 0666 & ~027 = 0640.
        savedMask = ::umask(027);
    }
    ~OutputFileTest() override {
        ::umask(savedMask);
        std::error_code ignored;
        // A test may leave the directory at 0555, where an ordinary user could not delete the
        // entries. The error_code overloads keep the destructor from throwing.
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }

    // Bare names in a sorted set, so two listings compare equal whatever order the directory
    // yields them in.
    std::set<std::string> namesHere() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
        return names;
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    mode_t savedMask = 0;
};

// What stands at the name before, what the write gives, and what stands there after.
struct Case {
    const char* what;
    // Null when the case needs nothing prepared; a null check likewise means only the error value
    // and the listing are compared.
    std::function<void(const fs::path& dir)> before;
    const char* name;
    int error;  // 0, or the errno the open or the write fails with
    std::function<std::string(const fs::path& dir)> check;  // "" when all is as it should be
};

// Returns the complaint instead of asserting, so the table's lambdas stay plain expressions and
// the loop reports the text under the case's trace.
std::string expect(bool holds, const std::string& complaint) { return holds ? "" : complaint; }

TEST_F(OutputFileTest, WhatStandsAtTheNameDecidesHowItIsWritten) {
    const Case cases[] = {
        {"a missing name becomes a file with the usual mode (0666 less the umask)", nullptr,
         "NEW.TXT", 0,
         [](const fs::path& d) {
             return expect(slurp(d / "NEW.TXT") == "new" && modeOf(d / "NEW.TXT") == 0640,
                           "not a 0640 file holding the new text");
         }},
        {"an existing file keeps its mode", [](const fs::path& d) { put(d / "OLD", "old", 0604); },
         "OLD", 0,
         [](const fs::path& d) {
             // 0604 differs from the 0640 a fresh file gets here, so a replacement that forgot to
             // copy the mode would be noticed.
             return expect(slurp(d / "OLD") == "new" && modeOf(d / "OLD") == 0604,
                           "the old mode is lost or the text is old");
         }},
        {"a link is written through: the target gets the text, the link stays",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             put(d / "sub" / "target", "old", 0600);
             // Two hops, the last into another directory: link2 names link1, which names
             // sub/target. Relative targets resolve from the directory holding the link, not from
             // the working directory.
             fs::create_symlink("sub/target", d / "link1");
             fs::create_symlink("link1", d / "link2");
         },
         "link2", 0,
         [](const fs::path& d) {
             return expect(fs::is_symlink(d / "link2") && fs::is_symlink(d / "link1") &&
                               slurp(d / "sub" / "target") == "new" &&
                               modeOf(d / "sub" / "target") == 0600,
                           "the links were replaced or the target kept its old text");
         }},
        {"a dangling link creates its target",
         [](const fs::path& d) { fs::create_symlink("made-by-link", d / "dangling"); }, "dangling",
         0,
         [](const fs::path& d) {
             return expect(fs::is_symlink(d / "dangling") && slurp(d / "made-by-link") == "new",
                           "the link's target was not created");
         }},
        {"a directory is refused and stays", [](const fs::path& d) { fs::create_directory(d / "D"); },
         "D", EISDIR,
         [](const fs::path& d) { return expect(fs::is_directory(d / "D"), "D is gone"); }},
        {"a link to a directory is refused", [](const fs::path& d) {
             fs::create_directory(d / "D");
             fs::create_symlink("D", d / "toD");
         },
         "toD", EISDIR,
         [](const fs::path& d) { return expect(fs::is_symlink(d / "toD"), "the link is gone"); }},
        {"a missing directory", nullptr, "nodir/X", ENOENT, nullptr},
        {"a name ending in a slash", nullptr, "X/", EISDIR, nullptr},
        {"a 0444 file, which the unprivileged may not write",
         [](const fs::path& d) { put(d / "RO", "old", 0444); }, "RO",
         ::geteuid() == 0 ? 0 : EACCES,
         [](const fs::path& d) {
             // Root passes over the permission bits, so for root the write succeeds; the mode must
             // still be 0444 afterwards in both cases.
             const bool root = ::geteuid() == 0;
             return expect(slurp(d / "RO") == (root ? "new" : "old") && modeOf(d / "RO") == 0444,
                           "the file is not as it should be");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty directory, so no name from the previous one can hide or
        // fake a leftover.
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.before) c.before(dir);
        const std::set<std::string> before = namesHere();
        const std::error_code result = writeOutputFile(at(c.name), "new");
        EXPECT_EQ(result.value(), c.error) << result.message();
        if (c.check) {
            EXPECT_EQ(c.check(dir), "");
        }
        // Nothing but what the write is meant to make is left in the directory.
        std::set<std::string> after = namesHere();
        for (const auto& name : before) after.erase(name);
        after.erase(c.name);
        after.erase("made-by-link");
        // The message is evaluated only when the check fails, so begin() is never dereferenced on
        // an empty set.
        EXPECT_TRUE(after.empty()) << "left behind: " << *after.begin();
    }
}

TEST_F(OutputFileTest, ANewNameOnlyOutputNeverTakesATakenName) {
    const OutputOptions newName{.newNameOnly = true};
    const struct {
        const char* what;
        std::function<void(const fs::path& dir)> before;
        int error;
    } cases[] = {
        {"a free name is written", nullptr, 0},
        {"a file stays as it is", [](const fs::path& d) { put(d / "SHOT", "old"); }, EEXIST},
        {"a link is not followed, even one to nothing",
         [](const fs::path& d) { fs::create_symlink("elsewhere", d / "SHOT"); }, EEXIST},
        {"a directory stays", [](const fs::path& d) { fs::create_directory(d / "SHOT"); }, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.before) c.before(dir);
        const std::set<std::string> before = namesHere();
        EXPECT_EQ(writeOutputFile(at("SHOT"), "new", newName).value(), c.error);
        if (c.error == 0) {
            EXPECT_EQ(slurp(dir / "SHOT"), "new");
            EXPECT_EQ(modeOf(dir / "SHOT"), 0640);
            EXPECT_EQ(namesHere(), std::set<std::string>{"SHOT"});
        } else {
            EXPECT_EQ(namesHere(), before);
            // Following the dangling link would have created this file.
            EXPECT_FALSE(fs::exists(dir / "elsewhere"));
        }
    }
    // A name taken while the output was being written is not taken from its new owner.
    fs::remove_all(dir);
    fs::create_directories(dir);
    OutputFile file;
    // Results convert to true on failure, so ASSERT_FALSE here means success: the name is still
    // free when the output is opened, and the clash can only surface at finish.
    ASSERT_FALSE(file.open(at("SHOT"), newName));
    ASSERT_FALSE(file.write("new", 3));
    put(dir / "SHOT", "theirs");
    EXPECT_EQ(file.finish().value(), EEXIST);
    EXPECT_EQ(slurp(dir / "SHOT"), "theirs");
    EXPECT_EQ(namesHere(), std::set<std::string>{"SHOT"});
}

TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    put(dir / "OLD", "the old content", 0600);
    OutputFile file;
    ASSERT_FALSE(file.open(at("OLD")));
    {
        // Files of this process may not grow past 1000 bytes: the write fails part-way.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Going past the limit raises SIGXFSZ, which kills the process by default; when it is
        // ignored, the write fails with an error instead.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered, because an unprivileged process may raise it again up to
        // the untouched hard limit.
        limit.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(5000, 'x');
        // EXPECT rather than ASSERT, so a failure here still reaches the lines that restore the
        // limit and the handler.
        EXPECT_TRUE(file.write(big.data(), big.size()));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    // The earlier failure has to be reported again here: finishing must not put the partial text
    // in place of the old file.
    EXPECT_TRUE(file.finish());
    EXPECT_EQ(slurp(dir / "OLD"), "the old content");
    EXPECT_EQ(namesHere(), std::set<std::string>{"OLD"});
}

TEST_F(OutputFileTest, AnUnfinishedOutputHasNoNameAndIsDroppedWithoutHarm) {
    put(dir / "OLD", "the old content");
    {
        // The inner scope ends without finish, so the destructor alone must discard the output.
        OutputFile file;
        ASSERT_FALSE(file.open(at("OLD")));
        ASSERT_FALSE(file.write("new", 3));
        // A run killed now leaves nothing behind, where the file system can hold a file without
        // a name (ext4, tmpfs, xfs, btrfs).
        const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
        // Where the probe fails, the listing during the write is not checked, but the checks after
        // the scope still apply.
        if (probe >= 0) {
            ::close(probe);
            EXPECT_EQ(namesHere(), std::set<std::string>{"OLD"});
        }
    }
    EXPECT_EQ(slurp(dir / "OLD"), "the old content");
    EXPECT_EQ(namesHere(), std::set<std::string>{"OLD"});
}

TEST_F(OutputFileTest, AWritableFileInADirectoryWeMayNotWriteIsWrittenInPlace) {
    // Longer than the new text on purpose: writing the 5 bytes of "short" over 100 without
    // truncating would leave 95 old ones behind.
    put(dir / "HERE.TXT", std::string(100, 'o'), 0666);
    put(dir / "NOT.TXT", "old", 0644);
    // As root, the directory and HERE.TXT change owner while NOT.TXT stays root's, whose 0644 lets
    // others only read.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((dir / "HERE.TXT").c_str(), 65534, 65534), 0);
    }
    // With no write permission on the directory, nothing can be created or renamed in it, so
    // writing into the existing file is the only way left.
    fs::permissions(dir, static_cast<fs::perms>(0555));
    const std::string here = at("HERE.TXT"), missing = at("NEW.TXT"), notOurs = at("NOT.TXT");
    const std::string report = asUnprivilegedUser([&]() -> std::string {
        std::string problems;
        if (const auto e = writeOutputFile(here, "short")) problems += "in place: " + e.message() + "; ";
        if (writeOutputFile(missing, "x").value() != EACCES) problems += "a new file was made; ";
        if (writeOutputFile(notOurs, "x").value() != EACCES) problems += "a 0644 file of root's was written; ";
        return problems;
    });
    // The body gathers complaints as text: an empty report is a pass, and one recognised as a skip
    // ends the test without failing it.
    if (isSkip(report)) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(slurp(dir / "HERE.TXT"), "short");  // cut to what was written
    EXPECT_EQ(slurp(dir / "NOT.TXT"), "old");
    EXPECT_FALSE(fs::exists(dir / "NEW.TXT"));
}

TEST_F(OutputFileTest, FifosAndDescriptorsAreWrittenStraightInto) {
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    // Nobody reads: refused at once when waiting is not wanted.
    EXPECT_EQ(writeOutputFile(at("fifo"), "x", {.waitForFifoReader = false}).value(), ENXIO);

    std::string received;
    // Opening a fifo for reading blocks until a writer opens it, and slurp returns at end of file,
    // once the writer has closed. The string may be read only after join.
    std::thread reader([&] { received = slurp(dir / "fifo"); });
    // The thread may not have opened the fifo yet, so this call has to wait for it rather than
    // fail as above.
    EXPECT_FALSE(writeOutputFile(at("fifo"), "through the fifo"));
    reader.join();
    EXPECT_EQ(received, "through the fifo");
    // lstat looks at the name itself, to show that no regular file took the fifo's place.
    struct stat st {};
    ASSERT_EQ(::lstat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // One of our own descriptors named through /proc: written through it, in order with what
    // else goes there; "-" is standard output only when asked for.
    const int fd = ::open(at("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "one ", 4), 4);
    EXPECT_FALSE(writeOutputFile("/proc/self/fd/" + std::to_string(fd), "two "));
    ASSERT_EQ(::write(fd, "three", 5), 5);
    ::close(fd);
    // All three writes must share one file offset. Opening the file afresh would start at 0, put
    // "two " over "one " and leave "two three".
    EXPECT_EQ(slurp(dir / "log"), "one two three");

    const fs::path previous = fs::current_path();
    // "-" is a relative name, so the working directory decides where the file lands.
    fs::current_path(dir);
    EXPECT_FALSE(writeOutputFile("-", "a file named dash"));
    fs::current_path(previous);
    EXPECT_EQ(slurp(dir / "-"), "a file named dash");
}

TEST_F(OutputFileTest, DashIsStandardOutputWhenAskedFor) {
    // Pushes out earlier output while descriptor 1 still leads to the real standard output, so it
    // cannot end up in the capture.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int capture = ::open(at("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDOUT_FILENO);
    ::close(capture);
    std::fputs("before ", stdout);  // still in stdio's buffer: comes out first
    const std::error_code result = writeOutputFile("-", "dumped", {.dashIsStandardOutput = true});
    // Must come before the descriptor is restored, or text still buffered would miss the capture.
    // The checks wait until after that, so their own messages are not captured.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_FALSE(result) << result.message();
    EXPECT_EQ(slurp(dir / "stdout"), "before dumped");
    EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST_F(OutputFileTest, DevicesStayDevices) {
    const std::string report = withPrivateDevices(dir.string(), [](const std::string& d) {
        std::string problems;
        if (const auto e = writeOutputFile(d + "/null", "into the void")) {
            problems += "null: " + e.message() + "; ";
        }
        ::symlink("null", (d + "/to-null").c_str());
        if (const auto e = writeOutputFile(d + "/to-null", "through a link")) {
            problems += "link to null: " + e.message() + "; ";
        }
        // The device refuses the data only when it is written, so this shows that a write error,
        // not just an open error, reaches the caller.
        if (writeOutputFile(d + "/full", "no room").value() != ENOSPC) problems += "full took it; ";
        problems += changedDevices(d);
        if (!fs::is_symlink(d + "/to-null")) problems += "the link to null was replaced; ";
        return problems;
    });
    if (isSkip(report)) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace qx2::test
