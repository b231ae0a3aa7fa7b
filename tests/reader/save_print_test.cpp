// F1 and F2: the saved file byte for byte, saving over an old file and failing without harm,
// typed names taken as DOS takes them, modes, links and read-only directories,
// printing to a file and to a command, the printer's failure dialog and a job stopped by an
// error, and the band of the animated prompt.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/child_process.h"
#include "reader/article_record.h"
#include "reader/reader.h"
#include "reader_harness.h"

namespace qx2::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary, so carriage returns arrive unchanged. A file that cannot be opened gives an
// empty string, so a comparison with non-empty text also proves that the file is there.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the content is written out before
// the caller goes on. An existing file is truncated first.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Runs each test in a fresh directory of its own, which is the current directory meanwhile.
class SavePrint : public ReaderTest {
protected:
    // The process id and the test name keep test processes running side by side out of each
    // other's directory, and leftovers under the same name are removed first. The old working
    // directory must be read before the change, as the destructor goes back to it.
    SavePrint() {
        directory = fs::temp_directory_path() /
                    ("qx2-reader-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::create_directories(directory);
        previous = fs::current_path();
        fs::current_path(directory);
    }
    // Steps out of the directory before deleting it, so that the process is not left with a
    // working directory that no longer exists.
    ~SavePrint() override {
        fs::current_path(previous);
        fs::remove_all(directory);
    }

    // Lists subdirectories as well as files, so a leftover temporary file would show up in a
    // comparison. The order is whatever the file system gives; a test that expects several entries
    // has to sort them.
    std::vector<std::string> filesHere() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Waits for `message` in the dialog and keeps what the dialog then shows.
    void captureDialog(int column, const char* message) {
        // This only queues a step: the rows are filled while saveArticle or printArticle plays the
        // script, so call it before those and before queuing the key that closes the dialog. The
        // rows are 28 cells wide from column 26, and `column` is where the centred message starts.
        // "Cannot save that file!" has 22 characters, which leaves 3 blanks on each side and gives
        // 26 + 3 = 29; "Printer failure!" has 16, which gives 26 + 6 = 32.
        host.untilShown(8, column, message).then([this](Machine&) {
            dialogRow8 = rowText(8, 26, 28);
            dialogRow10 = rowText(10, 26, 28);
        });
    }

    fs::path directory, previous;
    std::string dialogRow8, dialogRow10;
};

// Limits the size of any file this process writes, so that a write fails part-way.
class FileSizeLimit {
public:
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write fails with an error instead, which is what the tests need.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the signal handler, so there is no moment when the low limit is
    // in force and crossing it would end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Holds a tab, an empty line and a carriage return that belongs to no line end, the places where a
// careless conversion would go wrong.
constexpr const char* kSampleText = "first\tline\nsecond line\n\n\rlast";
// Each of the three line feeds gains a carriage return, while the lone one before "last" stays as
// it is: "\n\n\r" becomes "\r\n\r\n\r".
constexpr const char* kSampleOnDisk = "first\tline\r\nsecond line\r\n\r\n\rlast";

TEST_F(SavePrint, SavedFileIsTheTextWithCarriageReturnsBeforeLineFeeds) {
    setText(kSampleText);
    // Keys are queued first and used up while saveArticle runs, so the whole script has to be
    // ready before the call.
    host.text("ART.TXT").enter();
    saveArticle();
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(readFile("ART.TXT"), kSampleOnDisk);
    EXPECT_EQ(filesHere(), std::vector<std::string>{"ART.TXT"});
    EXPECT_EQ(machine.openFileCount(), 0);
}

TEST_F(SavePrint, SavingTwiceUnderOneNameReplacesTheContent) {
    // The first text is much longer than the second, so a save that overwrote without truncating
    // would leave a tail of x's behind "short".
    setText(std::string(300, 'x'));
    host.text("TWICE.TXT").enter();
    saveArticle();
    setText("short\n");
    host.text("TWICE.TXT").enter();
    saveArticle();
    // Neither save waited for a key behind a failure message.
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(readFile("TWICE.TXT"), "short\r\n");
}

TEST_F(SavePrint, EscStillSavesUnderTheTypedName) {
    setText(kSampleText);
    host.text("ESC.TXT").esc();
    saveArticle();
    EXPECT_EQ(readFile("ESC.TXT"), kSampleOnDisk);
}

// No dialog key is queued, so a failure message would be left waiting and finished() would tell of
// it.
TEST_F(SavePrint, EmptyNameSavesNothingAndShowsNothing) {
    setText(kSampleText);
    host.enter();
    saveArticle();
    EXPECT_TRUE(host.finished());
    EXPECT_TRUE(filesHere().empty());
}

TEST_F(SavePrint, NameThatCannotBeOpenedShowsTheFailureMessage) {
    // The first name lies in a directory that does not exist, and the second is itself a
    // directory. On the second pass create_directory finds SUBDIR already there, which is not an
    // error.
    for (const char* name : {"NODIR/A.TXT", "SUBDIR"}) {
        SCOPED_TRACE(name);
        fs::create_directory("SUBDIR");
        setText(kSampleText);
        host.text(name).enter();
        captureDialog(29, "Cannot save that file!");
        host.key(0x39, ' ');
        saveArticle();
        EXPECT_TRUE(host.finished());
        EXPECT_EQ(dialogRow8, "   Cannot save that file!   ");
        EXPECT_EQ(dialogRow10, "  Press any key to continue ");
        // The failed save must not have removed the directory or put a file in its place.
        EXPECT_TRUE(fs::is_directory("SUBDIR"));
    }
}

// What the user types, and what the save makes of it on the host.
struct TypedName {
    const char* typed;     // CP437 bytes as typed into the field
    const char* onDisk;    // the file it makes, or nullptr for none
    bool failureMessage;   // "Cannot save that file!" is shown
};

// GoogleTest finds this function by argument-dependent lookup when PrintToString is called on a
// case. Without it the trace would show the struct's raw bytes, which here are mostly pointers.
void PrintTo(const TypedName& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

TEST_F(SavePrint, TypedNamesAreTakenAsDosTakesThem) {
    const TypedName cases[] = {
        {"CAF\x90.TXT", "CAF\u00C9.TXT", false},  // CP437 90h is E acute
        {"SUB\\A.TXT", "SUB/A.TXT", false},
        {"SUB/B.TXT", "SUB/B.TXT", false},
        {"  PAD.TXT  ", "PAD.TXT", false},
        {"    ", nullptr, false},  // only blanks: as an empty field, nothing at all
        {"A*.TXT", nullptr, true},
        {"B?.TXT", nullptr, true},
        {"C\".TXT", nullptr, true},
        {"D<.TXT", nullptr, true},
        {"E>.TXT", nullptr, true},
        {"F|.TXT", nullptr, true},
        {"G\x7F.TXT", nullptr, true},  // a control character (Ctrl+Backspace types it)
    };
    for (const TypedName& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        // Empties the directory for each case, so that the listing at the end shows only SUB and
        // what this name produced.
        for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
        fs::create_directory("SUB");
        setText(kSampleText);
        host.text(c.typed).enter();
        // The capture step fills this row only when a failure is expected. Without the reset, the
        // text from an earlier case would still be there and a later case would seem to have
        // failed.
        dialogRow8.clear();
        if (c.failureMessage) {
            captureDialog(29, "Cannot save that file!");
            host.key(0x39, ' ');
        }
        saveArticle();
        EXPECT_TRUE(host.finished());
        // A non-empty row means that the dialog was seen, so this one comparison covers both kinds
        // of case.
        EXPECT_EQ(!dialogRow8.empty(), c.failureMessage);
        std::vector<std::string> expected{"SUB"};
        if (c.onDisk) {
            EXPECT_EQ(readFile(c.onDisk), kSampleOnDisk);
            // filesHere does not look into subdirectories. "SUB/A.TXT" has a parent path and adds
            // nothing to the expected list, while "PAD.TXT" has none and is expected beside SUB.
            if (fs::path(c.onDisk).parent_path().empty()) expected.emplace_back(c.onDisk);
        }
        std::vector<std::string> here = filesHere();
        // Both lists are sorted because directory order is unspecified.
        std::sort(here.begin(), here.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(here, expected);
    }
}

TEST_F(SavePrint, NewFilesFollowTheUmaskAndOldFilesKeepTheirMode) {
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test early.
    const mode_t savedMask = ::umask(027);
    writeFile("OLD.TXT", "old");
    // Mode 0604 is one that a new file could not get here: creation under this umask clears the
    // read bit for others. A save that replaced the old file without copying its mode would
    // therefore be noticed.
    fs::permissions("OLD.TXT", static_cast<fs::perms>(0604));
    for (const char* name : {"NEW.TXT", "OLD.TXT"}) {
        setText(kSampleText);
        host.text(name).enter();
        saveArticle();
    }
    ::umask(savedMask);
    struct stat created {}, kept {};
    ASSERT_EQ(::stat("NEW.TXT", &created), 0);
    ASSERT_EQ(::stat("OLD.TXT", &kept), 0);
    // A creation mode of 0666 without the bits of 027 leaves 0640.
    EXPECT_EQ(created.st_mode & 0777, 0640u);
    EXPECT_EQ(kept.st_mode & 0777, 0604u);
    EXPECT_EQ(readFile("OLD.TXT"), kSampleOnDisk);
}

// Writing a new file and renaming it over the typed name would replace the link itself. So the
// test checks both that the link remains and that its target has the new text.
TEST_F(SavePrint, ALinkIsSavedThroughAndStays) {
    fs::create_directory("KEEP");
    writeFile("KEEP/REAL.TXT", "old");
    fs::create_symlink("KEEP/REAL.TXT", "LINK.TXT");
    setText(kSampleText);
    host.text("LINK.TXT").enter();
    saveArticle();
    EXPECT_TRUE(host.finished());
    EXPECT_TRUE(fs::is_symlink("LINK.TXT"));
    EXPECT_EQ(readFile("KEEP/REAL.TXT"), kSampleOnDisk);
}

TEST_F(SavePrint, AWritableFileInADirectoryWeMayNotWriteIsSavedInPlace) {
    // The old content is longer than the new, so a write in place that did not truncate would
    // leave a tail.
    writeFile("HERE.TXT", std::string(500, 'o'));
    fs::permissions("HERE.TXT", static_cast<fs::perms>(0666));
    // Root is not held back by permission bits, so under root the directory and the file are
    // handed to another user before the save runs through asUnprivilegedUser.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(directory.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown("HERE.TXT", 65534, 65534), 0);
    }
    // Without write permission on the directory, no entry can be created, renamed or removed in
    // it. Only writing into the existing file, which has mode 0666, can succeed.
    fs::permissions(directory, static_cast<fs::perms>(0555));
    setText(kSampleText);
    host.text("HERE.TXT").enter();
    // The result comes back as a string: empty for success, otherwise the text of a failure or a
    // reason to skip, which isSkip tells apart.
    const std::string report = asUnprivilegedUser([&]() -> std::string {
        saveArticle();
        return host.finished() ? "" : "the save showed a failure and waited for a key";
    });
    // Must come before GTEST_SKIP, which returns from the test. The fixture's destructor needs
    // write permission here to delete the file.
    fs::permissions(directory, fs::perms::owner_all);
    if (isSkip(report)) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    EXPECT_EQ(readFile("HERE.TXT"), kSampleOnDisk);
    EXPECT_EQ(filesHere(), std::vector<std::string>{"HERE.TXT"});
}

// A blocking open of a FIFO for writing waits until some process opens it for reading. None does
// here, so a save that opened it that way would not return.
TEST_F(SavePrint, AFifoThatNobodyReadsIsAFailureNotAHang) {
    ASSERT_EQ(::mkfifo("PIPE", 0600), 0);
    setText(kSampleText);
    host.text("PIPE").enter();
    captureDialog(29, "Cannot save that file!");
    host.key(0x39, ' ');
    saveArticle();
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(dialogRow8, "   Cannot save that file!   ");
}

TEST_F(SavePrint, FailedWriteLeavesTheOldFileIntact) {
    writeFile("OLD.TXT", "the old content");
    // 5000 bytes against a limit of 1024 make the write fail after part of the text could already
    // have been written.
    setText(std::string(5000, 'n'));
    host.text("OLD.TXT").enter();
    captureDialog(29, "Cannot save that file!");
    host.key(0x1C, 0x0D);
    {
        // The limit holds for every file the process writes, so the scope ends right after the
        // save, before the checks run.
        const FileSizeLimit limit(1024);
        saveArticle();
    }
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(dialogRow8, "   Cannot save that file!   ");
    EXPECT_EQ(readFile("OLD.TXT"), "the old content");
    // The listing also proves that no half-written temporary file was left beside the old one.
    EXPECT_EQ(filesHere(), std::vector<std::string>{"OLD.TXT"});
}

TEST_F(SavePrint, SaveDialogLooksAsDrawn) {
    setText(kSampleText);
    std::string prompt, field;
    std::uint8_t shadowRight = 0, shadowBelow = 0, frame = 0;
    // The step runs after "AB" is typed and before Esc closes the dialog, the only time when the
    // screen shows both. The locals are filled through references during saveArticle.
    host.text("AB").then([&](Machine&) {
        prompt = rowText(8, 30, 17);
        field = rowText(10, 32, 4);
        shadowRight = attributeAt(9, 55);
        shadowBelow = attributeAt(13, 30);
        frame = attributeAt(6, 25);
    });
    host.esc();
    saveArticle();
    EXPECT_EQ(prompt, "Enter a filename:");
    EXPECT_EQ(field, "AB  ");
    // The low four bits of a text attribute are the foreground colour. The background bits are
    // left out of this check, while the shadow below is compared whole.
    EXPECT_EQ(shadowRight & 0x0F, 0x08);
    EXPECT_EQ(shadowBelow, 0x08);
    EXPECT_EQ(frame, 0x91);
    EXPECT_EQ(machine.bdaWord(bda::kCursorEnd), 0x2000);  // the text cursor is hidden again
}

// ---- Printing.

TEST_F(SavePrint, PrintsTheRawBytesToAFile) {
    setText(kSampleText);
    machine.printer().connect((directory / "LPT1.OUT").string());
    host.key(0x15, 'y');
    printArticle();
    // Ends the job before the file is read, so that the comparison sees all of the output. Unlike
    // a saved file, the printed text gains no carriage returns.
    machine.printer().endJob();
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(readFile(directory / "LPT1.OUT"), kSampleText);
}

TEST_F(SavePrint, PrintsIntoACommand) {
    setText(kSampleText);
    const fs::path out = directory / "piped.out";
    // A leading bar marks the rest of the setting as a shell command. The path is quoted because
    // the shell would split it at a blank.
    machine.printer().connect("|cat > '" + out.string() + "'");
    host.extended(0x3B);  // an extended key starts printing too
    printArticle();
    EXPECT_TRUE(host.finished());
    // An empty list means that no failure was recorded. The output may be read only after this
    // call, as the command could still be writing before it.
    EXPECT_EQ(machine.printer().finish(), std::vector<std::string>{});  // waits for the command
    EXPECT_EQ(readFile(out), kSampleText);
}

TEST_F(SavePrint, EscAtThePrinterQuestionPrintsNothing) {
    setText(kSampleText);
    machine.printer().connect((directory / "LPT1.OUT").string());
    host.esc();
    printArticle();
    // If a job had been started in spite of Esc, ending it would leave the file for the next check
    // to find.
    machine.printer().endJob();
    EXPECT_FALSE(fs::exists(directory / "LPT1.OUT"));
}

TEST_F(SavePrint, NoPrinterShowsTheFailureDialog) {
    setText(kSampleText);
    machine.printer().connect("");
    std::string question;
    // The question has to be read before the Enter that answers it. Both rows are joined with a
    // bar so that one comparison covers them.
    host.then([&](Machine&) { question = rowText(8, 29, 22) + "|" + rowText(10, 31, 18); });
    host.key(0x1C, 0x0D);
    captureDialog(32, "Printer failure!");
    host.key(0x39, ' ');
    printArticle();
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(question, "Check your printer and|or escape to abort");
    EXPECT_EQ(dialogRow8, "      Printer failure!      ");
    EXPECT_EQ(dialogRow10, "  Press any key to continue ");
}

TEST_F(SavePrint, ErrorMidJobStopsAtTheFailingByte) {
    setText(std::string(3000, 'p'));
    const fs::path out = directory / "LPT1.OUT";
    machine.printer().connect(out.string());
    // Starts at a value that differs from the expected 1, and lives outside the block so that it
    // can be checked after the size limit is lifted.
    int result = -1;
    {
        const FileSizeLimit limit(1000);
        // lastIndex is the index of the last byte, so the count to print is one more.
        result = printBytes(article.text, static_cast<std::uint16_t>(article.lastIndex + 1));
    }
    machine.printer().endJob();
    EXPECT_EQ(result, 1);
    // Exactly as many bytes as the limit allows reached the file, so nothing before the failing
    // byte was lost.
    EXPECT_EQ(fs::file_size(out), 1000u);
    // The next try shows the failure, once; what went wrong is told at the end.
    EXPECT_EQ(printerReady(), 0);
    // The first call used up the pending failure, so the same setting counts as ready again.
    EXPECT_EQ(printerReady(), 1);
    const std::vector<std::string> report = machine.printer().finish();
    ASSERT_EQ(report.size(), 1u);
    // "File too large" is the system's text for EFBIG, the error of a write beyond the size limit.
    EXPECT_EQ(report[0], "printing to " + out.string() + " failed: File too large");
}

TEST_F(SavePrint, AFailedCommandShowsPrinterFailureAtTheNextTry) {
    setText(kSampleText);
    machine.printer().connect("|echo out of toner >&2; exit 3");
    host.key(0x39, ' ');
    printArticle();  // handed over: the dialog does not wait for the command
    EXPECT_TRUE(host.finished());
    // The exit status is known only once the command has ended. Trying again earlier could miss
    // the failure and start a second job.
    while (machine.printer().commandsRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    host.key(0x39, ' ');
    captureDialog(32, "Printer failure!");
    host.key(0x39, ' ');
    printArticle();
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(dialogRow8, "      Printer failure!      ");
    const std::vector<std::string> report = machine.printer().finish();
    ASSERT_EQ(report.size(), 1u);
    // The report names the command without its leading bar and includes what it wrote to standard
    // error.
    EXPECT_EQ(report[0],
              "printing with 'echo out of toner >&2; exit 3' failed (exit status 3); it said:\n"
              "out of toner");
}

TEST_F(SavePrint, PrinterReadiness) {
    fs::create_directory("FOLDER");
    // A file that does not exist yet is ready as long as its directory exists. A missing parent, a
    // directory in place of a file and an empty setting are not.
    const struct {
        std::string setting;
        int ready;
    } cases[] = {{"", 0},
                 {(directory / "LPT1.OUT").string(), 1},
                 {(directory / "MISSING" / "LPT1.OUT").string(), 0},
                 {(directory / "FOLDER").string(), 0},
                 {"|cat >/dev/null", 1}};
    for (const auto& c : cases) {
        machine.printer().connect(c.setting);
        EXPECT_EQ(printerReady(), c.ready) << c.setting;
    }
}

TEST_F(SavePrint, BandSweepsBothWaysWithoutSkippingAStep) {
    setText(kSampleText);
    openArticle(&article);  // with the mouse installed, as in the reader
    // At each poll, note where a whole band stands: ten cells in the band's colours.
    const std::uint8_t band[10] = {0x98, 0x98, 0x97, 0x97, 0x9F, 0x9F, 0x97, 0x97, 0x98, 0x98};
    std::vector<int> leftEdges;
    host.observer = [&](Machine&) {
        // The prompt takes up the 26 cells from 27 to 52 and the band 10 of them, so the left edge
        // can stand from 27 to 43.
        for (int left = 27; left + 9 <= 52; ++left) {
            bool match = true;
            for (int i = 0; i < 26 && match; ++i) {
                const int column = 27 + i;
                const bool inBand = column >= left && column < left + 10;
                // All 26 cells must match, so a band that is only partly drawn is not recorded.
                // The band's outer cells differ from the 0x9F around it, which makes its position
                // unambiguous.
                const std::uint8_t want = inBand ? band[column - left] : 0x9F;
                match = attributeAt(9, column) == want;
            }
            // Several polls can see the band in one place, so a position is noted only when it
            // differs from the last one.
            if (match && (leftEdges.empty() || leftEdges.back() != left)) leftEdges.push_back(left);
        }
    };
    host.wait(3000).esc();
    printArticle();
    std::vector<int> expected;
    for (int left = 27; left <= 42; ++left) expected.push_back(left);  // forward
    // Each turning point appears once: 27 to 42, then 43 down to 27, then 28, which makes 16 + 17
    // + 1 = 34 positions. A skipped step would show as a gap.
    for (int left = 43; left >= 27; --left) expected.push_back(left);  // backward
    expected.push_back(28);                                            // forward again
    // Checked before the resize, which would otherwise pad a short list with zeros. Positions
    // after the first 34 are cut off, since the wait may cover more of the sweep.
    ASSERT_GE(leftEdges.size(), expected.size());
    leftEdges.resize(expected.size());
    EXPECT_EQ(leftEdges, expected);
    EXPECT_EQ(rowText(9, 28, 26), "Press any key to continue ");
}

TEST_F(SavePrint, LeftClickEndsThePromptAndEscStillAborts) {
    setText(kSampleText);
    machine.printer().connect((directory / "LPT1.OUT").string());
    openArticle(&article);  // installs the mouse
    // The button is held for a while and released before Esc is sent, so the click and the key
    // reach the program as separate events.
    host.wait(100).mouseTo(40, 9).buttons(1).wait(300).buttons(0).wait(100).esc();
    printArticle();
    machine.printer().endJob();
    EXPECT_TRUE(host.finished());
    // No output file means that the click was not taken as consent to print.
    EXPECT_FALSE(fs::exists(directory / "LPT1.OUT"));
}

}  // namespace
}  // namespace qx2::test
