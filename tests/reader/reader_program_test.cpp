// The whole program, headless: an article opened from the menus, paged through, saved and
// printed, checked through the screen dumps and the files it leaves.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps carriage returns as they are in the file. A file that cannot be opened reads
// as an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The index in the result is the screen row. A missing dump gives no rows at all, so the size
// needs checking before a row is used.
std::vector<std::string> dumpRows(const fs::path& path) {
    std::istringstream in(slurp(path));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

class ReaderProgram : public ::testing::Test {
protected:
    ReaderProgram() {
        // The process id keeps test processes that run side by side out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("qx2-reader-program-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left behind, so that an old
        // dump cannot pass for a new one.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~ReaderProgram() override { fs::remove_all(dir); }

    // Runs the program with its own directory as the working directory, so the relative names in
    // the script end up there. The printer is put between single quotes as it stands and so must
    // not contain one; the tests that pass print commands build their own command line with
    // shellQuoted.
    int run(const std::string& script, const std::string& printer) {
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the program starts.
        std::ofstream(dir / "script.txt") << script;
        const std::string command = "cd '" + dir.string() + "' && '" + QX2_PROGRAM +
                                    "' --headless --script=script.txt --printer='" + printer +
                                    "' 2>errors";
        const int status = std::system(command.c_str());
        // -1 stands for a program that did not exit by itself, for example one ended by a signal,
        // and cannot be confused with an exit status, which is 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
};

TEST_F(ReaderProgram, OpensPagesSavesAndPrintsAnArticle) {
    // The waits give the program time to finish drawing before the next key or dump. The three
    // dumps before the save fix the view at the start, after paging and at the end, and the last
    // lines of the script leave the reader and then the program.
    const std::string script =
        "wait 3s\nkey Alt+A\nwait 500ms\nkey Enter\nwait 2s\n"
        "screen top.txt\n"
        "key PgDn\nwait 200ms\nkey Down\nwait 200ms\nscreen paged.txt\n"
        "key End\nwait 200ms\nscreen end.txt\n"
        "key F1\nwait 300ms\ntype SAVED.TXT\nkey Enter\nwait 300ms\nscreen saved.txt\n"
        "key F2\nwait 300ms\nkey Space\nwait 1s\n"
        "key Esc\nwait 3s\nkey Alt+E\nwait 500ms\nkey Enter\nwait 3s\n";
    ASSERT_EQ(run(script, (dir / "lpt1.out").string()), 0) << slurp(dir / "errors");

    const auto top = dumpRows(dir / "top.txt");
    // The rows are indexed below, so a short or missing dump has to stop the test here.
    ASSERT_GE(top.size(), 25u);
    EXPECT_NE(top[1].find("Article :"), std::string::npos);
    EXPECT_NE(top[1].find("[1/"), std::string::npos);
    EXPECT_NE(dumpRows(dir / "paged.txt")[1].find("[21/"), std::string::npos);

    // End puts the last line on the window's bottom row: the top line is the count less 18.
    const std::string header = dumpRows(dir / "end.txt")[1];
    const auto slash = header.find('/', header.find('['));
    ASSERT_NE(slash, std::string::npos);
    // stoi stops at the first character that is not a digit, so "[25/43]" gives 43 here and 25
    // below, which fits 43 - 18.
    const int count = std::stoi(header.substr(slash + 1));
    const int topLine = std::stoi(header.substr(header.find('[') + 1));
    EXPECT_EQ(topLine, count - 18);

    // The dialog left no trace once the page was drawn again.
    const auto afterSave = dumpRows(dir / "saved.txt");
    const auto atEnd = dumpRows(dir / "end.txt");
    for (int row = 6; row <= 13; ++row) EXPECT_EQ(afterSave[row], atEnd[row]) << "row " << row;

    // The saved file is the printed bytes with a carriage return before every line feed.
    const std::string printed = slurp(dir / "lpt1.out");
    const std::string saved = slurp(dir / "SAVED.TXT");
    // Two empty files would compare equal further down, so the print must be shown to hold
    // something first.
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.find('\r'), std::string::npos);
    // Built from the print itself: "a\nb" becomes "a\r\nb", so the test needs no copy of the
    // article's text.
    std::string expected;
    for (char c : printed) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(saved, expected);
    std::size_t lineFeeds = 0;
    for (char c : printed) lineFeeds += c == '\n';
    // Ties the print to the header: a text of 43 lines has 42 line feeds, so the whole article was
    // printed and not just the page in view.
    EXPECT_EQ(static_cast<int>(lineFeeds) + 1, count);
}

// Inside single quotes the shell changes nothing, but a single quote cannot be written there. Each
// one therefore closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A print job ends the dialog at once, whatever the command does; what the command writes stays
// off the screen and standard output, and what went wrong is told on standard error at the end.
TEST_F(ReaderProgram, PrintCommandsAreHandedTheirJobs) {
    const std::string pidFile = (dir / "pid").string();
    // The cases are a command that succeeds, one that fails with output of its own, and one still
    // running when the program ends. In the last, $$ is the shell's process id, and exec puts
    // sleep in the shell's place under the same id, so the file names the process to stop.
    const struct {
        std::string printer;
        std::string told;  // on standard error at the end; "" for nothing
    } cases[] = {
        {"|echo request id is 7", ""},
        {"|echo out of toner >&2; exit 3",
         "qx2: printing with 'echo out of toner >&2; exit 3' failed (exit status 3); it said:\n"
         "out of toner\n"},
        {"|echo $$ >" + pidFile + "; exec sleep 30",
         "qx2: the print command 'echo $$ >" + pidFile +
             "; exec sleep 30' had not finished; it was left running\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        // Only the last case writes this file. With it gone, the read at the end of the other
        // cases fails and leaves pid at 0.
        fs::remove(pidFile);
        std::ofstream(dir / "script.txt")
            << "wait 3s\nkey Alt+A\nwait 500ms\nkey Enter\nwait 2s\n"
               "key F2\nwait 300ms\nkey Space\nwait 1s\nscreen after.txt\n"
               "key Esc\nwait 3s\nkey Alt+E\nwait 500ms\nkey Enter\nwait 3s\n";
        // The print command holds $$, semicolons and redirections meant for the shell that the
        // program starts. Without the quoting, the outer shell would act on them first.
        const std::string command = "cd '" + dir.string() + "' && '" + QX2_PROGRAM +
                                    "' --headless --script=script.txt --printer=" +
                                    shellQuoted(c.printer) + " >out 2>errors";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << slurp(dir / "errors");
        // The whole of standard error is compared, so an extra message fails the case as surely as
        // a missing one.
        EXPECT_EQ(slurp(dir / "errors"), c.told);
        for (const char* file : {"out", "after.txt"}) {
            EXPECT_EQ(slurp(dir / file).find("request id"), std::string::npos) << file;
            EXPECT_EQ(slurp(dir / file).find("toner"), std::string::npos) << file;
        }
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        // The check also matters for the call itself: kill with id 0 would signal the test's own
        // process group.
        if (pid > 0) ::kill(pid, SIGTERM);  // the sleep this case started, by its own record
    }
}

TEST_F(ReaderProgram, ABadPrinterIsRefusedBeforeAnythingRuns) {
    // Gives the second case a path that exists but is a directory. The directory "none" of the
    // third case is left uncreated.
    fs::create_directory(dir / "folder");
    const struct {
        std::string printer;
        std::string message;
    } cases[] = {
        {"|no-such-program-qx2 -o raw",
         "qx2: --printer='|no-such-program-qx2 -o raw': there is no command no-such-program-qx2\n"},
        {(dir / "folder").string(),
         "qx2: --printer=" + (dir / "folder").string() + " cannot be written: it is a directory\n"},
        {(dir / "none" / "lpt1").string(), "qx2: --printer=" + (dir / "none" / "lpt1").string() +
                                               " cannot be written: there is no directory " +
                                               (dir / "none").string() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        // The script's only step is a screen dump, so the absence of ran.txt at the end shows that
        // the script was never started.
        std::ofstream(dir / "script.txt") << "screen ran.txt\n";
        const std::string command = "cd '" + dir.string() + "' && '" + QX2_PROGRAM +
                                    "' --headless --script=script.txt --printer=" +
                                    shellQuoted(c.printer) + " >out 2>errors";
        const int status = std::system(command.c_str());
        // A refused printer has its own exit status, 2, set apart from the 0 of a normal run and
        // from the -1 used here for a program that did not exit by itself.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
        EXPECT_EQ(slurp(dir / "errors"), c.message);
        EXPECT_FALSE(fs::exists(dir / "ran.txt"));
    }
}

}  // namespace
