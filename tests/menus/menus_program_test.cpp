// The whole program driven from the keyboard: every enabled item of every pull-down opens what
// it names, and leaving it reopens the same pull-down on the same item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/content_data.h"
#include "frontends/headless/headless.h"
#include "support/headless_run.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

// Writes one keyboard script that visits the articles of the first four pull-downs, runs the whole
// program on it, and then judges the screens it dumped. The loop that writes the script also fills
// the list of expectations, so keys and checks stay in step. The dumps are read back through
// readFile and lines and compared with titles that recordTitle takes from the content data. That
// happens only once the run has returned status 0.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

// A newline at the very end adds no empty line, so the later checks for 50 lines hold with or
// without one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string recordTitle(int record) {
    const char* title = reinterpret_cast<const char*>(
        content::kArticleRecordBytes + record * content::kArticleRecordSize + 33);
    // The title field starts 33 bytes into the record. strnlen stops at a NUL but reads at most 25
    // bytes, so a title that fills its field needs no terminator.
    return std::string(title, strnlen(title, 25));
}

TEST(MenusProgram, EveryArticleItemOpensItsArticleAndTheMenuReopens) {
    const fs::path dir = fs::temp_directory_path() / ("qx2-menus-" + std::to_string(getpid()));
    fs::create_directories(dir);
    static constexpr const char* kAltKeys[4] = {"Alt+I", "Alt+A", "Alt+N", "Alt+V"};
    std::ostringstream script;
    script << "wait 3s\n";
    struct Expected {
        std::string file;
        std::string title;
        int highlightedRow;  // the pull-down row highlighted after leaving
    };
    std::vector<Expected> expected;
    for (int menu = 0; menu < 4; ++menu) {
        script << "key " << kAltKeys[menu] << "\nwait 300ms\n";
        int row = 0;
        for (int item = 0; item < content::kCategoryLengths[menu]; ++item) {
            const std::uint8_t record = content::kCategoryEntries[menu][item];
            if (record == content::kNoArticle) continue;  // the separator: Down passes over it
            // The menu reopens on the item just read, so one Down reaches the next enabled item,
            // even across a separator. The first enabled item is already highlighted and needs
            // none.
            if (row++ > 0) script << "key Down\n";
            const std::string name = "m" + std::to_string(menu) + "-" + std::to_string(item);
            script << "key Enter\nwait 500ms\nscreen " << name << ".txt\nkey Esc\nwait 2s\n"
                   << "screen " << name << "-back.txt\n";
            // Items start on screen row 4 and the separator takes a row too, so item 5 is expected
            // on row 9 although it is only the fifth that can be opened.
            expected.push_back({name, recordTitle(record), 4 + item});
        }
        script << "key Esc\nwait 300ms\n";
    }
    script << "key Alt+E\n";
    std::ofstream(dir / "script.txt") << script.str();

    HostOptions options;
    options.script = (dir / "script.txt").string();
    const int status = testing::runHeadlessIn(dir, std::move(options));
    ASSERT_EQ(status, 0);

    // Guards the loop below against passing because the category lists yielded too few entries.
    ASSERT_EQ(expected.size(), content::kArticleCount);
    for (const Expected& e : expected) {
        const auto reader = lines(readFile(dir / (e.file + ".txt")));
        ASSERT_EQ(reader.size(), 50u) << e.file;
        EXPECT_NE(reader[1].find("Article : " + e.title), std::string::npos)
            << e.file << ": " << reader[1];
        const auto back = lines(readFile(dir / (e.file + "-back.txt")));
        ASSERT_EQ(back.size(), 50u) << e.file;
        // The reopened pull-down highlights the item read: its cells in attribute 1Fh.
        const std::string& attributes = back[static_cast<std::size_t>(25 + e.highlightedRow)];
        // Two hex digits stand for one cell, so this looks for eight highlighted cells in a row.
        EXPECT_NE(attributes.find("1F1F1F1F1F1F1F1F"), std::string::npos) << e.file;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qx2
