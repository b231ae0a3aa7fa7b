// qx2 --export: the files are read back and checked against the issue the program holds and
// the picture file.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/cp437.h"
#include "console/palette.h"
#include "frontends/export/export_text.h"
#include "frontends/export/issue_contents.h"
#include "frontends/export/issue_export.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and picture bytes as they are on disk. A file that cannot be opened
// is recorded as a failure and reads as empty, so the calling test goes on.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Rows follow each other with no padding, so in a picture 320 wide the pixel (2, 1) starts at byte
// 3 * (1 * 320 + 2) = 966.
struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // three bytes a pixel
    // Packs a pixel as RRGGBB. The range is not checked here, so callers assert the picture's size
    // before they loop over it.
    std::uint32_t at(int x, int y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x));
        return static_cast<std::uint32_t>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    }
};

// Uses libpng's simplified reader in its two steps. If the first fails, the width and height stay
// 0 and the caller's size check ends the test.
Rgb readPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgb rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return rgb;
    }
    // Must be set between the two steps: PNG_IMAGE_SIZE depends on it, and libpng converts the
    // pixels to it whatever the file stores.
    image.format = PNG_FORMAT_RGB;
    rgb.width = static_cast<int>(image.width);
    rgb.height = static_cast<int>(image.height);
    rgb.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which is what Rgb::at counts on.
    if (!png_image_finish_read(&image, nullptr, rgb.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
    }
    return rgb;
}

// The UTF-8 of an exported text, back in code page 437; false when a character has no code.
bool toCp437(std::string_view utf8, std::vector<std::uint8_t>& out) {
    // decodeUtf8 has to take the character off the front of the view, or the loop would not end.
    while (!utf8.empty()) {
        const auto ch = cp437::decodeUtf8(utf8);
        if (!ch) return false;
        // These three stand for themselves in the export, so they go back as plain bytes without
        // the glyph lookup.
        if (*ch == U'\n' || *ch == U'\t' || *ch == 0) {
            out.push_back(static_cast<std::uint8_t>(*ch));
            continue;
        }
        const auto code = cp437::fromUnicode(*ch);
        if (!code) return false;
        out.push_back(*code);
    }
    return true;
}

// The ampersand comes last. Done first, it would turn "&amp;lt;" into "&lt;" and the next pass
// would make that "<", though the page shows "&lt;".
std::string htmlUnescaped(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        // The step past the replaced character keeps a result from being decoded again:
        // "&amp;amp;" becomes "&amp;" and stays so.
        for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at) {
            text.replace(at, std::string_view(entity).size(), plain);
        }
    }
    return text;
}

std::vector<std::string> hrefs(const std::string& html) {
    std::vector<std::string> links;
    const std::regex href("(?:href|src)=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it) {
        links.push_back((*it)[1]);
    }
    return links;
}

// Names are relative to the root, so two exports in different directories can be compared key by
// key.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
    }
    return files;
}

// The export is written once for the whole suite, and the tests only read it. Those that need
// another export write it beside "issue" under the same root, which leaves the shared one
// untouched and lets the teardown remove everything together.
class IssueExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("qx2-export-" + std::to_string(getpid()));
        // Clears what an earlier run with the same process id may have left, so old files are not
        // taken for exported ones.
        fs::remove_all(root_);
        error_ = writeIssueExport(root_ / "issue", QX2_VGA_DAT);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    // A fatal failure in SetUp keeps the test's body from running, so each test can rely on a
    // finished export.
    void SetUp() override { ASSERT_FALSE(error_) << *error_; }

    // The article files in the order index.txt lists them.
    static std::vector<std::string> listedTexts() {
        std::istringstream index(readFile(root_ / "issue" / "index.txt"));
        std::vector<std::string> texts;
        for (std::string line; std::getline(index, line);) {
            // A file line has exactly two blanks of indent and ends in ".txt". More than 6
            // characters means the blanks, the ending and at least one more, and it also keeps the
            // substr for the ending in range: "  a.txt" has 7 and gives "a.txt".
            if (line.size() > 6 && line.rfind("  ", 0) == 0 && line[2] != ' ' &&
                line.substr(line.size() - 4) == ".txt") {
                texts.push_back(line.substr(2));
            }
        }
        return texts;
    }

    static fs::path root_;
    static std::optional<std::string> error_;
};

fs::path IssueExport::root_;
std::optional<std::string> IssueExport::error_;

TEST_F(IssueExport, EveryArticleReadsBackAsItsBytes) {
    const IssueContents issue = readIssueContents();
    const std::vector<std::string> texts = listedTexts();
    // Texts and articles are paired by position from here on, so their numbers must agree first.
    ASSERT_EQ(texts.size(), issue.articles.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string utf8 = readFile(root_ / "issue" / texts[i]);
        EXPECT_EQ(utf8.find('\r'), std::string::npos) << texts[i];
        // Line ends and tabs stay themselves, not the glyphs their codes show on screen.
        for (const char control : {'\n', '\t'}) {
            // Counted apart from the comparison below, since the way back through code page 437
            // could turn a glyph into the same byte and hide the difference.
            EXPECT_EQ(std::count(utf8.begin(), utf8.end(), control),
                      std::count(issue.articles[i].text.begin(), issue.articles[i].text.end(), control))
                << texts[i];
        }
        std::vector<std::uint8_t> back;
        EXPECT_TRUE(toCp437(utf8, back)) << texts[i] << " is not UTF-8 of code page 437 glyphs";
        EXPECT_EQ(back, issue.articles[i].text) << texts[i];
    }
}

TEST_F(IssueExport, PagesShowTheTextAsTheReaderLaysItOut) {
    const IssueContents issue = readIssueContents();
    const std::vector<std::string> texts = listedTexts();
    ASSERT_EQ(texts.size(), issue.articles.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const fs::path page = fs::path(texts[i]).replace_extension(".html");
        const std::string html = readFile(root_ / "issue" / page);
        EXPECT_EQ(html.find("<script"), std::string::npos) << page;
        EXPECT_NE(html.find("<h1>" + htmlEscaped(issue.articles[i].title) + "</h1>"), std::string::npos)
            << page;
        // The line end after the tag belongs to the markup, as HTML drops one right after <pre>.
        // That is why the text starts 6 characters on, past the tag and that line end.
        const auto open = html.find("<pre>\n");
        const auto close = html.find("</pre>");
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos) << page;
        // What the <pre> shows, tabs laid out to multiples of 8, is the text file's content.
        std::string expanded;
        int column = 0;
        for (const char ch : readFile(root_ / "issue" / texts[i])) {
            if (ch == '\t') {
                // Writes at least one blank, then stops at the next multiple of 8: from column 5
                // it writes 3, and from column 8 a full 8.
                do expanded += ' ';
                while (++column % 8);
                continue;
            }
            expanded += ch;
            // Columns count characters, not bytes. UTF-8 continuation bytes have 10 as their top
            // bits and add nothing, so a two-byte "é" moves one column.
            if (ch == '\n') column = 0;
            else if ((ch & 0xC0) != 0x80) ++column;
        }
        EXPECT_EQ(htmlUnescaped(html.substr(open + 6, close - open - 6)), expanded) << page;
    }
}

// Works both ways: each link must lead to a file, and each article listed in index.txt must be
// linked twice, as a page and as a text. Menu names and descriptions only have to appear somewhere
// in the index.
TEST_F(IssueExport, TheIndexListsEveryMenuAndLinksOnlyToFilesThatExist) {
    const IssueContents issue = readIssueContents();
    const std::string index = readFile(root_ / "issue" / "index.html");
    EXPECT_EQ(index.find("<script"), std::string::npos);
    std::set<std::string> linked;
    for (const std::string& link : hrefs(index)) {
        EXPECT_TRUE(fs::is_regular_file(root_ / "issue" / link)) << link;
        linked.insert(link);
    }
    for (const std::string& text : listedTexts()) {
        EXPECT_TRUE(linked.count(fs::path(text).replace_extension(".html").string())) << text;
        EXPECT_TRUE(linked.count(text)) << text;
    }
    for (const std::string& menu : issue.articleMenus) {
        EXPECT_NE(index.find("<h2>" + menu + "</h2>"), std::string::npos) << menu;
    }
    for (const auto& article : issue.articles) {
        EXPECT_NE(index.find(article.description), std::string::npos) << article.title;
    }
    for (const auto& picture : issue.pictures) {
        EXPECT_NE(index.find(picture.description), std::string::npos) << picture.item;
    }
    // The links of the article pages lead somewhere too.
    for (const std::string& text : listedTexts()) {
        const fs::path page = fs::path(text).replace_extension(".html");
        // Links in a page are relative to the page's own directory, hence parent_path, while those
        // of the index start at the export's root.
        for (const std::string& link : hrefs(readFile(root_ / "issue" / page))) {
            EXPECT_TRUE(fs::is_regular_file(root_ / "issue" / page.parent_path() / link))
                << page << " -> " << link;
        }
    }
}

TEST_F(IssueExport, PicturesAsStoredAndWidenedToFourByThree) {
    const std::string dat = readFile(QX2_VGA_DAT);
    const IssueContents issue = readIssueContents();
    std::vector<std::string> pngs;
    for (const auto& entry : fs::directory_iterator(root_ / "issue" / "pictures")) {
        pngs.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, and the loop below needs the two files of a picture side by
    // side. "-" comes before "." in ASCII, so the wide one is first.
    std::sort(pngs.begin(), pngs.end());
    ASSERT_EQ(pngs.size(), 2 * issue.pictures.size());
    for (std::size_t n = 0; n < issue.pictures.size(); ++n) {
        // "NN-name-4x3.png" sorts before "NN-name.png".
        const Rgb wide = readPng(root_ / "issue" / "pictures" / pngs[2 * n]);
        const Rgb exact = readPng(root_ / "issue" / "pictures" / pngs[2 * n + 1]);
        // Numbers start at 1 and have two digits: n = 0 gives "01-" and n = 9 gives "10-". This
        // also shows that the files keep the order of the records.
        ASSERT_EQ(pngs[2 * n + 1].substr(0, 3), (n < 9 ? "0" : "") + std::to_string(n + 1) + "-");
        ASSERT_EQ(exact.width, 320);
        ASSERT_EQ(exact.height, 200);
        ASSERT_EQ(wide.width, 1600);
        ASSERT_EQ(wide.height, 1200);
        // A record is 768 bytes of palette, 256 colours of three components, and then 320 * 200 =
        // 64000 bytes of pixels, 64768 in all.
        const auto* record = reinterpret_cast<const std::uint8_t*>(dat.data()) + n * 64768;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                // The pixel's byte is a palette index, and its colour starts at three times that
                // index.
                const std::uint8_t* rgb = record + 3 * record[768 + y * 320 + x];
                const std::uint32_t colour = static_cast<std::uint32_t>(
                    dacTo8Bit(rgb[0]) << 16 | dacTo8Bit(rgb[1]) << 8 | dacTo8Bit(rgb[2]));
                ASSERT_EQ(exact.at(x, y), colour) << pngs[2 * n + 1] << " at " << x << "," << y;
            }
        }
        for (int y = 0; y < 1200; ++y) {
            for (int x = 0; x < 1600; ++x) {
                // Each stored pixel becomes a block 5 wide and 6 high, which makes 320x200 into
                // 1600x1200. Columns 0 to 4 all show column 0, with no blending between
                // neighbours.
                ASSERT_EQ(wide.at(x, y), exact.at(x / 5, y / 6)) << pngs[2 * n] << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(IssueExport, ScreensInTheProgramsOwnColours) {
    std::set<std::uint32_t> palette;
    for (int i = 0; i < 16; ++i) {
        // Goes through the same DAC conversion as a picture's colours, so both sides of the
        // comparison are 8-bit values.
        palette.insert(static_cast<std::uint32_t>(dacTo8Bit(textPalette[3 * i]) << 16 |
                                                  dacTo8Bit(textPalette[3 * i + 1]) << 8 |
                                                  dacTo8Bit(textPalette[3 * i + 2])));
    }
    for (const char* name : {"main.png", "reader.png"}) {
        const Rgb screen = readPng(root_ / "issue" / "screens" / name);
        ASSERT_EQ(screen.width, 720);
        ASSERT_EQ(screen.height, 400);
        // Collecting the colours first means that a wrong one is reported once and not for every
        // pixel that has it.
        std::set<std::uint32_t> seen;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 720; ++x) seen.insert(screen.at(x, y));
        }
        for (const std::uint32_t colour : seen) {
            EXPECT_TRUE(palette.count(colour)) << name << ": colour " << std::hex << colour;
        }
        // A blank or nearly blank screen would pass the palette check, so some variety is asked
        // for as well.
        EXPECT_GE(seen.size(), 4u) << name;
    }
}

TEST_F(IssueExport, TheSameIssueGivesTheSameBytes) {
    ASSERT_FALSE(writeIssueExport(root_ / "again", QX2_VGA_DAT));
    const auto first = filesUnder(root_ / "issue");
    const auto second = filesUnder(root_ / "again");
    // With equal counts, finding every name of the first export in the second proves that the two
    // sets of names are the same.
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        ASSERT_TRUE(second.count(name)) << name;
        // Compared inside EXPECT_TRUE so that a difference does not print whole binary files.
        EXPECT_TRUE(second.at(name) == bytes) << name;
    }
}

TEST_F(IssueExport, WithoutAllThePicturesNothingIsWritten) {
    const fs::path shortFile = root_ / "three.dat";
    // Three whole records and 100 bytes of a fourth, 194404 bytes in all, so the cut record must
    // not be counted. The temporary stream closes at the end of the statement, before the export
    // reads the file.
    std::ofstream(shortFile, std::ios::binary) << readFile(QX2_VGA_DAT).substr(0, 3 * 64768 + 100);
    const auto error = writeIssueExport(root_ / "short", shortFile);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("holds 3 complete pictures; the VGA Art menu has 7"), std::string::npos) << *error;
    // Even the directory must be absent, so the pictures have to be checked before anything is
    // created.
    EXPECT_FALSE(fs::exists(root_ / "short"));
    EXPECT_TRUE(writeIssueExport(root_ / "none", root_ / "missing.dat"));
    EXPECT_FALSE(fs::exists(root_ / "none"));
}

}  // namespace
}  // namespace qx2
