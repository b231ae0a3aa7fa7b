// A terminal one row short of the screen (80x24) leaves out one row of text: on every screen the
// program shows, that row must hold nothing a reader needs. One run visits them all (the main
// screen, each pull-down with each of its items highlighted, each article at its start and its
// end, the reader's dialogs and their messages) and reads the left-out row of every screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_data.h"
#include "frontends/headless/headless.h"
#include "support/headless_run.h"
#include "frontends/terminal/screen_model.h"
#include "screen_description.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Frame lines, blocks and shades (code page 437's B0h-DFh, U+2500-U+259F) and blanks.
bool isDecoration(const std::string& cell) {
    if (cell == " ") return true;
    if (cell.size() != 3) return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(cell[i]); };
    const unsigned code = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    return byte(0) == 0xE2 && code >= 0x2500 && code <= 0x259F;
}

struct Dump {
    std::string name;
    std::string words;  // what it shows: the start of describe()'s words
    std::string text;   // and a text somewhere on it
};

// The script and the dumps it writes. From the Info pull-down on, Down walks each pull-down's
// items (over Info's separator) and Right goes on to the next one; each article is opened,
// sent to its end and left, which brings its pull-down back on the same item.
struct Walk {
    std::string script = "wait 3s\nscreen main.txt\nkey Alt+I\n";
    std::vector<Dump> dumps = {{"main.txt", "bar", ""}};

    void dump(const std::string& name, const std::string& words, const std::string& text = "") {
        script += "screen " + name + "\n";
        dumps.push_back({name, words, text});
    }
    void add(const std::string& lines) { script += lines; }
};

// The place of a pull-down's separator, which Down steps over (-1: none). The first four
// pull-downs are the article categories, in order.
int separatorOf(int menu) {
    if (menu >= static_cast<int>(content::kCategoryCount)) return -1;
    for (int e = 0; e < content::kCategoryLengths[menu]; ++e) {
        if (content::kCategoryEntries[menu][e] == content::kNoArticle) return e;
    }
    return -1;
}

Walk everyScreen() {
    Walk walk;
    constexpr int kMenus = static_cast<int>(std::size(kPullDowns));
    for (int m = 0; m < kMenus; ++m) {
        const PullDownPlace& p = kPullDowns[m];
        const int separator = separatorOf(m);
        const bool articles = m < static_cast<int>(content::kCategoryCount);
        for (int place = 0; place < p.count; ++place) {
            if (place == separator) continue;
            const std::string at = std::to_string(m) + "-" + std::to_string(place);
            walk.dump("menu-" + at + ".txt",
                      std::string("menu ") + p.menu + " item " + std::to_string(place));
            if (articles) {
                walk.add("key Enter\nwait 1s\n");
                walk.dump("start-" + at + ".txt", "reader ");
                walk.add("key End\nwait 300ms\n");
                walk.dump("end-" + at + ".txt", "reader ");
                walk.add("key Esc\nwait 2s\n");
            }
            if (place + 1 < p.count) walk.add("key Down\n");
        }
        walk.add("key Right\n");
    }
    // Past VGA Art: the Exit pull-down with its one item.
    walk.dump("exit.txt", "bar Exit", "Doing What???");
    // The reader's dialogs, over the first article of Articles.
    walk.add("key Esc\nkey Alt+A\nkey Enter\nwait 1s\nkey F1\nwait 300ms\n");
    walk.dump("save.txt", "reader ", "Enter a filename:");
    walk.add("type nodir\\saved.txt\nkey Enter\nwait 300ms\n");
    walk.dump("cannot-save.txt", "reader ", "Cannot save that file!");
    walk.add("key Esc\nwait 300ms\nkey F2\nwait 300ms\n");
    walk.dump("print.txt", "reader ", "Check your printer and");
    walk.add("key Enter\nwait 300ms\n");
    walk.dump("printer-failure.txt", "reader ", "Printer failure!");
    walk.add("key Esc\nwait 300ms\nkey Esc\nwait 2s\nkey Alt+E\n");
    return walk;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A directory of the run's own, gone again at the end however the test ends.
struct ScratchDirectory {
    fs::path path = fs::temp_directory_path() / ("qx2-left-out-row-" + std::to_string(getpid()));
    ScratchDirectory() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDirectory() { fs::remove_all(path); }
};

TEST(TerminalLeftOutRow, HoldsOnlyDecorationOnEveryScreen) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.path;
    const Walk walk = everyScreen();
    std::ofstream(dir / "script.txt") << walk.script;
    HostOptions options;
    options.script = (dir / "script.txt").string();
    const int status = testing::runHeadlessIn(dir, std::move(options));
    EXPECT_EQ(status, 0) << "the walk did not end by leaving the program";

    const int row = terminal::rowToLeaveOut(25);
    std::set<std::string> articles;
    for (const Dump& d : walk.dumps) {
        SCOPED_TRACE(d.name);
        const Screen s(readFile(dir / d.name));
        ASSERT_TRUE(s.complete()) << "not written, or not a whole screen";
        const std::string shown = describe(s);
        EXPECT_TRUE(shown.starts_with(d.words)) << "the walk went astray: " << shown;
        std::string all;
        for (int r = 0; r < 25; ++r) all += s.text(r, 0, 80) + "\n";
        EXPECT_NE(all.find(d.text), std::string::npos) << "the walk went astray:\n" << all;
        if (shown.starts_with("reader ")) articles.insert(shown.substr(0, shown.rfind(" line ")));
        std::string lost;
        for (int column = 0; column < 80; ++column) {
            if (!isDecoration(s.text(row, column, 1))) lost += s.text(row, column, 1);
        }
        EXPECT_EQ(lost, "") << "row " << row << " reads " << s.text(row, 0, 80);
    }
    EXPECT_EQ(articles.size(), content::kArticleCount) << "not every article was opened";
}

}  // namespace
}  // namespace qx2
