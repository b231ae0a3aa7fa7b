// Whole runs of the program from headless scripts: every way the pointer drives the menus, the
// reader, the dialogs and the pictures, the same paths from the keyboard without a mouse, and the
// two kinds of pointer (the arrow on EGA/VGA, the inverted cell on CGA and MCGA). Each case reads
// the screen dumps of its script back and says what they show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "support/headless_run.h"
#include "screen_description.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

// ---- A case: one script on one kind of PC, and what its dumps must show.

class RunDirectory {
public:
    explicit RunDirectory(fs::path path) : path_(std::move(path)) {}
    const fs::path& path() const { return path_; }

    // The named dump; a failure (and an empty screen) when the script did not write it.
    Screen screen(const std::string& name) const {
        // A file that cannot be opened leaves the text empty, so a missing dump and a cut-off one
        // both end at the same completeness test below.
        std::ifstream file(path_ / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        Screen s(text.str());
        // ADD_FAILURE records the failure but does not return, so the incomplete screen still goes
        // back to the caller. A check has to test complete() itself before it reads cells;
        // otherwise one missing dump would bring a second, misleading failure about its contents.
        if (!s.complete()) ADD_FAILURE() << name << " is missing or not a whole screen dump";
        return s;
    }

private:
    fs::path path_;
};

using Check = std::function<void(const RunDirectory&)>;

// The lambda captures by value because the check outlives this call: it is built while the list of
// cases is made and run later by runCase, once the script has finished. Captured by reference, the
// strings would be gone by then. The other builders below follow the same rule.
Check shows(std::string dump, std::string expected) {
    return [=](const RunDirectory& run) {
        const Screen s = run.screen(dump);
        if (!s.complete()) return;
        EXPECT_EQ(describe(s), expected) << "in " << dump;
    };
}

// Takes a range, both ends included, for a view whose exact line depends on how far a held arrow
// got before the dump. The check on slid.txt, for instance, passes at any line from 2 to 10.
Check lineBetween(std::string dump, int low, int high) {
    return [=](const RunDirectory& run) {
        const Screen s = run.screen(dump);
        if (!s.complete()) return;
        const int line = lineNumber(s);
        EXPECT_GE(line, low) << "in " << dump;
        EXPECT_LE(line, high) << "in " << dump;
    };
}

// Row comes before column here, the reverse of the script's "cell" command: "cell 10 1" is checked
// as row 1, column 10. Both count from 0. The character is a string because a glyph such as "╨"
// takes several bytes in UTF-8.
Check cellShows(std::string dump, int row, int column, std::string character) {
    return [=](const RunDirectory& run) {
        const Screen s = run.screen(dump);
        if (!s.complete()) return;
        EXPECT_EQ(s.text(row, column, 1), character)
            << "in " << dump << " at row " << row << ", column " << column;
    };
}

// The attribute is the text-mode colour byte, with the background in the high hex digit and the
// foreground in the low one.
Check attributeIs(std::string dump, int row, int column, int attribute) {
    return [=](const RunDirectory& run) {
        const Screen s = run.screen(dump);
        if (!s.complete()) return;
        EXPECT_EQ(s.attribute(row, column), attribute)
            << "in " << dump << " at row " << row << ", column " << column;
    };
}

// Both dumps describe the same thing (the view did not move between them).
Check sameView(std::string first, std::string second) {
    // Both dumps are loaded before either is tested, so when both are missing both get reported.
    // The comparison goes no further than the words describe() gives; a difference it does not put
    // into words passes.
    return [=](const RunDirectory& run) {
        const Screen a = run.screen(first), b = run.screen(second);
        if (!a.complete() || !b.complete()) return;
        EXPECT_EQ(describe(a), describe(b)) << first << " and " << second;
    };
}

// The colours of a row changed (or did not) from one dump to the other.
Check rowColoursChange(std::string first, std::string second, int row, bool change) {
    // Comparing "differs" with the wanted answer lets one check serve both ways: true for a band
    // that is still sweeping, false for one that has stopped. It looks at attributes alone, so
    // changed text in the row goes unnoticed.
    return [=](const RunDirectory& run) {
        const Screen a = run.screen(first), b = run.screen(second);
        if (!a.complete() || !b.complete()) return;
        EXPECT_EQ(a.attributeRow(row) != b.attributeRow(row), change)
            << "row " << row << " of " << first << ": " << a.attributeRow(row) << "\nof "
            << second << ": " << b.attributeRow(row);
    };
}

// No cell holds one of the nine codes the arrow pointer re-codes its block to (208-216).
Check noArrowCodes(std::string dump) {
    return [=](const RunDirectory& run) {
        const Screen s = run.screen(dump);
        if (!s.complete()) return;
        // The search covers the whole screen and not just the pointer's cell, so that a stray
        // arrow left elsewhere is caught too. It therefore suits only dumps whose own text and
        // frames use none of these nine line-drawing characters.
        for (int row = 0; row < 25; ++row) {
            for (const char* code : {"╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪"}) {
                EXPECT_EQ(s.text(row, 0, 80).find(code), std::string::npos)
                    << code << " on row " << row << " of " << dump;
            }
        }
    };
}

// This means something only when the case also names a printer: the run is told to print to
// "lpt.out", so an aborted prompt must leave no such file behind.
Check noFile(std::string name) {
    return [=](const RunDirectory& run) {
        EXPECT_FALSE(fs::exists(run.path() / name)) << name << " was written";
    };
}

// Cases are written as brace lists, so the order of the fields matters. A new field belongs at the
// end with a default, as printer has, or the values in the existing lists shift. With mouse false
// the script may still move and click; the run just has no mouse driver.
struct Case {
    std::string name;
    Adapter adapter;
    bool mouse;
    bool needsPictures;
    std::string script;
    std::vector<Check> checks;
    const char* printer = "";
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter. Without
// it a Case, which has no stream operator, would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Gives a test its own directory from constructor to destructor and runs its case inside it. The
// suites derive empty classes from this one because GoogleTest ties a list of parameters to a
// suite, and so to a class.
class PointerPaths : public ::testing::TestWithParam<Case> {
protected:
    PointerPaths() {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test holds a slash, which would turn into a nested
        // directory; "Run/EgaArrow" becomes "Run-EgaArrow".
        for (char& c : test) {
            if (c == '/') c = '-';
        }
        // The process id keeps test processes that run side by side apart. The suite is not part
        // of the name, so the EgaArrow cases of the menus and of the reader use the same path
        // within one process. That works because they run one after the other and the directory is
        // emptied first.
        dir_ = fs::temp_directory_path() / ("qx2-e2e-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // remove_all deletes a symbolic link itself and not its target, so the picture file behind
    // vga.dat stays. The dumps of a failed test are deleted as well.
    ~PointerPaths() override { fs::remove_all(dir_); }

    void runCase() {
        const Case& c = GetParam();
        if (c.needsPictures) {
            // ASSERT_TRUE returns from runCase, so the program is not started when its pictures
            // are absent.
            ASSERT_TRUE(fs::exists(QX2_E2E_PICTURES)) << "no picture file " QX2_E2E_PICTURES;
            // A relative link target is resolved from the link's own directory, while the test
            // above resolves it from the current one, so the macro has to hold an absolute path.
            fs::create_symlink(QX2_E2E_PICTURES, dir_ / "vga.dat");
        }
        const fs::path script = dir_ / "script.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the run has to read it.
        std::ofstream(script) << c.script;
        HostOptions options;
        options.script = script.string();
        options.personality.adapter = c.adapter;
        options.personality.mouseDriver = c.mouse;
        options.printer = c.printer;
        // The status is then tested with EXPECT and not ASSERT, so the checks still run after a
        // bad exit, and the dumps written until then show how far the script got.
        const int status = testing::runHeadlessIn(dir_, std::move(options));
        // Every script ends by leaving the program; 3 would mean it got stuck on the way.
        EXPECT_EQ(status, 0) << "the exit status of the run";
        const RunDirectory run(dir_);
        for (const Check& check : c.checks) check(run);
    }

    fs::path dir_;
};

// GoogleTest accepts only letters, digits and underscores here and wants the names unique within a
// suite, which limits what Case::name may hold.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// ---- The menus.

class MenuPointer : public PointerPaths {};

TEST_P(MenuPointer, Run) { runCase(); }

// The attribute pointer (CGA, MDA, and the MCGA, whose font the processor cannot reach): one cell
// with its colours swapped, the character under it left as it is, never the arrow's codes.
Case invertedCellInMenus(std::string name, Adapter adapter) {
    // The expected colours come from swapping the two hex digits and clearing the top bit: 9Fh
    // becomes F9h, then 79h. Dumps taken after the pointer has moved on also check that the old
    // cell got its colours back: column 60 of the bar is 9Fh again in open.txt, and column 10 is
    // 1Fh again in item.txt.
    return {std::move(name), adapter, true, false, R"(
wait 3s
cell 60 1
screen bar.txt
cell 10 1
press left
release left
screen open.txt
cell 15 6
screen item.txt
press left
release left
wait 1s
screen reader.txt
key Esc
wait 1s
key Esc
cell 76 1
press left
release left
)",
            {// 9Fh shows as 79h, 1Fh as 71h; the character stays
             attributeIs("bar.txt", 1, 60, 0x79), cellShows("bar.txt", 1, 60, " "),
             noArrowCodes("bar.txt"), shows("open.txt", "menu Articles item 0"),
             attributeIs("open.txt", 1, 10, 0x71), cellShows("open.txt", 1, 10, "t"),
             attributeIs("open.txt", 1, 60, 0x9F), attributeIs("item.txt", 6, 15, 0x79),
             attributeIs("item.txt", 1, 10, 0x1F), noArrowCodes("item.txt"),
             shows("reader.txt", "reader Music in 64 Kilobytes line 1")}};
}

// Articles clicked on the bar, then its first item: the pull-down, the article, and the
// pull-down again once the article is left, each written out.
constexpr const char kArticlesThenFirstItem[] = R"(
wait 3s
cell 10 1
press left
release left
screen open.txt
cell 15 6
press left
release left
wait 1s
screen reader.txt
key Esc
wait 2s
screen back.txt
)";

// Item j of a pull-down lies on screen row 4 + j, counting from 0: a click on row 6 of Articles
// picks item 2, and a release on row 7 of VGA Art picks item 3. A separator takes up a number too;
// the one in Info is on row 8, so it is item 4.
std::vector<Case> menuCases() {
    // A pull-down keeps its highlight when it is closed: own.txt finds Info on item 1 because the
    // earlier drag passed over that item before its release outside. Each script also has to end
    // the program, by Alt+E or a click on Exit, or the exit status check in runCase fails.
    return {
        {"ClickEntryThenItem", Adapter::vga, true, false,
         std::string(kArticlesThenFirstItem) + R"(key Esc
# released between two labels: nothing opens
cell 60 1
press left
release left
screen gap.txt
# released on Exit: the program ends
cell 76 1
press left
release left
)",
         {shows("open.txt", "menu Articles item 0"), cellShows("open.txt", 1, 10, "╨"),
          shows("reader.txt", "reader Music in 64 Kilobytes line 1"),
          // the reader takes the pointer over where the item was chosen
          cellShows("reader.txt", 6, 15, "╨"), shows("back.txt", "menu Articles item 2"),
          shows("gap.txt", "bar Articles")}},

        {"DragsBetweenEntriesAndPullDowns", Adapter::vga, true, true, R"(
wait 3s
# along the bar with the button held: the highlight follows, the release opens
cell 3 1
press left
cell 24 1
cell 35 1
screen held.txt
release left
screen released.txt
# from the open pull-down's entry to another entry, then down onto an item
cell 35 1
press left
cell 24 1
screen switched.txt
cell 25 5
screen item.txt
cell 25 6
release left
wait 1s
screen chosen.txt
key Esc
wait 2s
screen reopened.txt
# from an item of the open pull-down up onto another entry, then onto a picture
cell 25 4
press left
screen pressed.txt
cell 45 1
screen dragged.txt
cell 45 7
release left
wait 3s
screen picture.txt
key Esc
wait 3s
screen after.txt
key Alt+E
)",
         {shows("held.txt", "bar Viruses"), shows("released.txt", "menu Viruses item 0"),
          shows("switched.txt", "menu Interviews item 0"), shows("item.txt", "menu Interviews item 1"),
          shows("chosen.txt", "reader Spindle of Nightjar line 1"),
          shows("reopened.txt", "menu Interviews item 2"),
          shows("pressed.txt", "menu Interviews item 0"), shows("dragged.txt", "menu VGA Art item 0"),
          shows("picture.txt", "picture"), shows("after.txt", "menu VGA Art item 3")}},

        {"ReleasesAwayFromItems", Adapter::vga, true, false, R"(
wait 3s
cell 2 1
press left
release left
screen open.txt
# pressed on an item, released far outside
cell 10 5
press left
screen follows.txt
cell 60 18
release left
screen outside.txt
# the leading blank of an item is not the item
cell 2 1
press left
release left
cell 1 6
press left
release left
screen blank.txt
# released on the open menu's own entry: it stays open
cell 2 1
press left
release left
cell 3 1
press left
release left
screen own.txt
# the separator chooses nothing
cell 10 8
press left
release left
screen separator.txt
cell 76 1
press left
release left
)",
         {shows("open.txt", "menu Info item 0"), shows("follows.txt", "menu Info item 1"),
          shows("outside.txt", "bar Info"), shows("blank.txt", "bar Info"),
          shows("own.txt", "menu Info item 1"), shows("separator.txt", "bar Info")}},

        {"KeyboardWithoutMouse", Adapter::vga, false, false, R"(
wait 3s
cell 10 1
press left
release left
screen clicked.txt
key Right
key Down
screen open.txt
key Down
screen down.txt
key Left
screen left.txt
key Esc
screen closed.txt
key Alt+E
)",
         {shows("clicked.txt", "bar Info"), cellShows("clicked.txt", 1, 10, "t"),
          shows("open.txt", "menu Articles item 0"), shows("down.txt", "menu Articles item 1"),
          shows("left.txt", "menu Info item 0"), shows("closed.txt", "bar Info")}},

        invertedCellInMenus("CgaInvertedCell", Adapter::cga),
        invertedCellInMenus("McgaInvertedCell", Adapter::mcga),

        {"EgaArrow", Adapter::ega, true, false, std::string(kArticlesThenFirstItem) + "key Alt+E\n",
         {shows("open.txt", "menu Articles item 0"), cellShows("open.txt", 1, 10, "╨"),
          shows("reader.txt", "reader Music in 64 Kilobytes line 1"),
          cellShows("reader.txt", 6, 15, "╨"), shows("back.txt", "menu Articles item 2")}},
    };
}

// The list of cases is built before the first test runs, so nothing in menuCases may depend on a
// test's directory.
INSTANTIATE_TEST_SUITE_P(Paths, MenuPointer, ::testing::ValuesIn(menuCases()), caseName);

// ---- Clicks as a person gives them: press, the program looks, release.

class Clicks : public PointerPaths {};

TEST_P(Clicks, Run) { runCase(); }

// The cell of a bar entry's label, and of the same entry's pull-down item `j`.
std::string clickBar(int entry) {
    // Row 1 is the menu bar, and two columns past the entry's start falls inside its label. The
    // fragment ends with a newline so that scripts can be joined by plain concatenation.
    return "cell " + std::to_string(kBar[entry].column + 2) + " 1\nclick left\n";
}
std::string clickItem(int menu, int j) {
    // The row in the table is that of item 0, so j is added directly. Four columns in, the click
    // is clear of the blank at the left of an item, which does not count as part of it.
    const PullDownPlace& p = kPullDowns[menu];
    return "cell " + std::to_string(p.column + 4) + " " + std::to_string(p.row + j) +
           "\nclick left\n";
}

std::vector<Case> clickCases() {
    std::vector<Case> cases;
    // Every entry clicked first thing: its pull-down opens (Exit ends the program).
    for (int entry = 0; entry < 6; ++entry) {
        std::string script = "wait 3s\n" + clickBar(entry) + "screen open.txt\n";
        std::vector<Check> checks;
        // For Exit, entry 5, no check is added: the exit status of 0 is the whole proof, and no
        // check reads open.txt.
        if (entry < 5) {
            script += "key Esc\nkey Alt+E\n";
            checks.push_back(
                shows("open.txt", std::string("menu ") + kBar[entry].name + " item 0"));
        }
        // "VGA Art" is replaced because its space is not allowed in a test name.
        cases.push_back({"FirstThing" + std::string(entry == 4 ? "VgaArt" : kBar[entry].name),
                         Adapter::vga, true, false, script, checks});
    }

    // Each entry clicked after others were used: closed with Esc in between, from the right
    // end back, and straight from another open pull-down.
    {
        std::string script = "wait 3s\n";
        std::vector<Check> checks;
        int n = 0;
        // Adds the click, the dump and its check together, so that script and checks stay in step.
        // The counter gives each dump its own name, open0.txt to open9.txt; a repeated name would
        // overwrite an earlier dump. Item 0 is expected even at the second opening, since nothing
        // here moves the highlight.
        auto open = [&](int entry) {
            const std::string dump = "open" + std::to_string(n++) + ".txt";
            script += clickBar(entry) + "screen " + dump + "\n";
            checks.push_back(shows(dump, std::string("menu ") + kBar[entry].name + " item 0"));
        };
        for (int entry : {1, 3, 0, 4, 2}) {
            open(entry);
            script += "key Esc\n";
        }
        // The last Esc above left the menus closed, so entry 4 still opens from the bare bar; the
        // other four replace a pull-down that is open.
        for (int entry : {4, 1, 2, 0, 3}) open(entry);
        script += "key Esc\n" + clickBar(5);
        cases.push_back({"AfterOtherEntries", Adapter::vga, true, false, script, checks});
    }

    // An item of every pull-down, clicked in the pull-down a click opened.
    struct ItemClick {
        // The item number counts from 0 with separators included, and opens is the text describe()
        // must give for the screen that follows.
        const char* name;
        int menu, item;
        const char* opens;
    };
    constexpr ItemClick kItems[] = {
        {"InfoAfterTheSeparator", 0, 5, "reader The Last Page line 1"},
        {"ArticlesLast", 1, 8, "reader Five in the Morning line 1"},
        {"InterviewsSecond", 2, 1, "reader Glasswing Talks Music line 1"},
        {"VirusesFourth", 3, 3, "reader Hush line 1"},
        {"VgaArtThird", 4, 2, "picture"},
    };
    for (const ItemClick& c : kItems) {
        // The second dump is taken after the article or picture is left, to show that the
        // pull-down comes back with the clicked item highlighted. One Esc then closes it before
        // Alt+E.
        const std::string script = "wait 3s\n" + clickBar(c.menu) + clickItem(c.menu, c.item) +
                                   "wait 2s\nscreen opened.txt\nkey Esc\nwait 3s\n"
                                   "screen back.txt\nkey Esc\nkey Alt+E\n";
        // Only menu 4 needs the picture file, so the other items can be tested on a machine
        // without it.
        cases.push_back({std::string("Item") + c.name, Adapter::vga, true, c.menu == 4, script,
                         {shows("opened.txt", c.opens),
                          shows("back.txt", std::string("menu ") + kBar[c.menu].name + " item " +
                                                std::to_string(c.item))}});
    }

    // A click on a scroll arrow moves one line, as the button is up before the arrow repeats.
    cases.push_back({"ReaderArrows", Adapter::vga, true, false, "wait 3s\n" + clickBar(1) +
                         clickItem(1, 2) + R"(wait 1s
cell 78 21
click left
wait 500ms
click left
wait 500ms
screen down.txt
cell 78 3
click left
wait 500ms
screen up.txt
key Esc
wait 3s
key Alt+E
)",
                     {shows("down.txt", "reader Music in 64 Kilobytes line 3"),
                      shows("up.txt", "reader Music in 64 Kilobytes line 2")}});

    // The printer prompt stops its band at a click, and a click ends a picture.
    cases.push_back({"PrinterPrompt", Adapter::vga, true, false, "wait 3s\n" + clickBar(1) +
                         clickItem(1, 0) + R"(wait 1s
cell 40 16
key F2
wait 300ms
click left
wait 500ms
screen stopped1.txt
wait 500ms
screen stopped2.txt
key Esc
screen aborted.txt
key Esc
wait 2s
key Alt+E
)",
                     {shows("stopped1.txt", "reader Palette, Retrace & You line 1 printer prompt"),
                      rowColoursChange("stopped1.txt", "stopped2.txt", 9, false),
                      shows("aborted.txt", "reader Palette, Retrace & You line 1"),
                      noFile("lpt.out")},
                     "lpt.out"});
    // The click at column 20, row 20 falls outside the pull-down, where a release would close the
    // menu. Finding the menu open on item 1 afterwards shows that the picture used up the click.
    cases.push_back({"Picture", Adapter::vga, true, true, "wait 3s\n" + clickBar(4) +
                         clickItem(4, 1) + R"(wait 2s
screen shown.txt
cell 20 20
click left
wait 3s
screen after.txt
key Alt+E
)",
                     {shows("shown.txt", "picture"), shows("after.txt", "menu VGA Art item 1")}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, Clicks, ::testing::ValuesIn(clickCases()), caseName);

// ---- The reader, its printer prompt, and the pictures.

class ReaderPointer : public PointerPaths {};

TEST_P(ReaderPointer, Run) { runCase(); }

// Opens "Music in 64 Kilobytes" (189 lines), puts the pointer on the down arrow, holds it, clicks
// the track and leaves with the right button.
constexpr const char* kArrowTrackAndLeave = R"(
wait 3s
key Alt+A
key Down
key Down
key Enter
wait 1s
cell 78 21
screen over.txt
press left
wait 600ms
release left
screen down.txt
cell 78 12
click left
screen track.txt
click right
wait 3s
screen menu.txt
key Alt+E
)";

Case invertedCellInReader(std::string name, Adapter adapter) {
    return {std::move(name), adapter, true, false, kArrowTrackAndLeave,
            {// the down arrow's 0Ch shows as 40h
             attributeIs("over.txt", 21, 78, 0x40), cellShows("over.txt", 21, 78, "▼"),
             noArrowCodes("over.txt"), shows("down.txt", "reader Music in 64 Kilobytes line 189"),
             shows("track.txt", "reader Music in 64 Kilobytes line 95"),
             shows("menu.txt", "menu Articles item 2")}};
}

std::vector<Case> readerCases() {
    return {
        {"ScrollBarAndRightButton", Adapter::vga, true, false, R"(
wait 3s
key Alt+A
key Down
key Down
key Enter
wait 1s
# the down arrow held: a line, a pause, then lines without pause to the end
cell 78 21
press left
wait 600ms
screen down.txt
release left
cell 78 3
press left
wait 600ms
screen up.txt
release left
# the repeat stops when the pointer slides off the arrow
cell 78 21
press left
cell 70 21
screen slid.txt
wait 300ms
screen later.txt
release left
# clicks on the ends of the track
cell 78 20
click left
screen bottom.txt
cell 78 4
click left
screen top.txt
# a drag along the track, off it and back
cell 78 12
press left
screen pressed.txt
cell 78 8
screen higher.txt
cell 60 10
cell 78 16
screen lower.txt
cell 70 16
release left
cell 78 10
screen free.txt
# the right button leaves on its release
cell 40 12
press right
wait 500ms
screen held.txt
release right
wait 3s
screen left.txt
key Alt+E
)",
         {shows("down.txt", "reader Music in 64 Kilobytes line 189"),
          shows("up.txt", "reader Music in 64 Kilobytes line 1"), lineBetween("slid.txt", 2, 10),
          sameView("slid.txt", "later.txt"),
          shows("bottom.txt", "reader Music in 64 Kilobytes line 189"),
          shows("top.txt", "reader Music in 64 Kilobytes line 1"),
          // track row q of 16 stands for line q * 189 / 16 + 1
          shows("pressed.txt", "reader Music in 64 Kilobytes line 95"),
          shows("higher.txt", "reader Music in 64 Kilobytes line 48"),
          shows("lower.txt", "reader Music in 64 Kilobytes line 142"),
          shows("free.txt", "reader Music in 64 Kilobytes line 142"),
          shows("held.txt", "reader Music in 64 Kilobytes line 142"),
          shows("left.txt", "menu Articles item 2")}},

        {"PrinterPromptEndsOnClick", Adapter::vga, true, false, R"(
wait 3s
key Alt+A
key Enter
wait 1s
cell 40 16
key F2
wait 300ms
screen sweep1.txt
wait 300ms
screen sweep2.txt
press left
release left
wait 500ms
screen stopped1.txt
wait 500ms
screen stopped2.txt
key Esc
screen aborted.txt
key Esc
wait 2s
key Alt+E
)",
         {shows("sweep1.txt", "reader Palette, Retrace & You line 1 printer prompt"),
          rowColoursChange("sweep1.txt", "sweep2.txt", 9, true),
          shows("stopped1.txt", "reader Palette, Retrace & You line 1 printer prompt"),
          rowColoursChange("stopped1.txt", "stopped2.txt", 9, false),
          shows("aborted.txt", "reader Palette, Retrace & You line 1"), noFile("lpt.out")},
         "lpt.out"},

        {"PictureEndsOnLeftOrRightClick", Adapter::vga, true, true, R"(
wait 3s
key Alt+G
key Enter
wait 2s
screen shown.txt
# moving and the middle button leave it on
mouse 100 100
mouse 201 150
click middle
wait 1s
screen still.txt
click left
wait 3s
screen left.txt
key Down
key Enter
wait 2s
click right
wait 3s
screen right.txt
key Alt+E
)",
         {shows("shown.txt", "picture"), shows("still.txt", "picture"),
          shows("left.txt", "menu VGA Art item 0"), shows("right.txt", "menu VGA Art item 1")}},

        {"KeyboardWithoutMouse", Adapter::vga, false, true, R"(
wait 3s
key Alt+A
key Down
key Down
key Enter
wait 1s
cell 78 21
press left
wait 250ms
release left
screen held.txt
key PgDn
screen pagedown.txt
key End
screen end.txt
key F2
wait 300ms
screen prompt.txt
key Esc
screen aborted.txt
click right
screen right.txt
key Esc
wait 3s
screen menu.txt
key Alt+G
key Enter
wait 2s
click left
wait 1s
screen picture.txt
key Space
wait 3s
screen after.txt
key Alt+E
)",
         {shows("held.txt", "reader Music in 64 Kilobytes line 1"),
          shows("pagedown.txt", "reader Music in 64 Kilobytes line 20"),
          shows("end.txt", "reader Music in 64 Kilobytes line 171"),
          shows("prompt.txt", "reader Music in 64 Kilobytes line 171 printer prompt"),
          shows("aborted.txt", "reader Music in 64 Kilobytes line 171"),
          shows("right.txt", "reader Music in 64 Kilobytes line 171"),
          shows("menu.txt", "menu Articles item 2"), shows("picture.txt", "picture"),
          shows("after.txt", "menu VGA Art item 0")}},

        invertedCellInReader("CgaInvertedCell", Adapter::cga),
        invertedCellInReader("McgaInvertedCell", Adapter::mcga),

        {"EgaArrow", Adapter::ega, true, false, kArrowTrackAndLeave,
         {cellShows("over.txt", 21, 78, "╨"), attributeIs("over.txt", 21, 78, 0x0C),
          shows("down.txt", "reader Music in 64 Kilobytes line 189"),
          shows("track.txt", "reader Music in 64 Kilobytes line 95"),
          shows("menu.txt", "menu Articles item 2")}},
    };
}

// Several case names also occur in MenuPointer, such as KeyboardWithoutMouse; the suite name keeps
// them apart in the results.
INSTANTIATE_TEST_SUITE_P(Paths, ReaderPointer, ::testing::ValuesIn(readerCases()), caseName);

}  // namespace
}  // namespace qx2
