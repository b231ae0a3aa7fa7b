// The issue as compiled into the program: the tables read back byte by byte and checked
// against the rules the menus and the reader rely on, and the texts against their sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "content/content_data.h"
#include "parser.h"

namespace qx2::content {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the compiled tables as raw bytes and checks them against the limits of the menus and the
// reader, then against the sources they were made from. The small helpers turn a menu or article
// number into the address of its packed entry, and the tests pick fields out of it by byte offset.
// Articles are followed from menu line to category entry, to record, to text block, and the blocks
// are unscrambled before they are compared. The two screen images are checked last, as 25 rows of
// 80 character and attribute pairs.
std::uint16_t word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

const std::uint8_t* record(std::size_t i) {
    return kArticleRecordBytes + i * kArticleRecordSize;
}

const std::uint8_t* pullDown(std::size_t menu) {
    return kPullDownBytes + menu * kPullDownSize;
}

// The items of all menus lie in one table, and kPullDownItemStart gives each menu's first. With 6
// and 9 items in menus 0 and 1, item 2 of menu 2 is entry 15 + 2 = 17. The index is not checked
// here; callers keep it below the menu's count.
const std::uint8_t* item(std::size_t menu, std::size_t index) {
    return kPullDownItemBytes + (kPullDownItemStart[menu] + index) * kPullDownItemSize;
}

// A zero-terminated field: its text, and whether a zero ends it within the field.
std::string text(const std::uint8_t* p, std::size_t field) {
    const auto* end = std::find(p, p + field, 0);
    // A field without a zero is reported but its whole width is still returned, so the caller's
    // own comparison also runs.
    EXPECT_NE(end, p + field) << "the field has no terminating zero";
    return std::string(p, end);
}

Bytes plainText(std::size_t i) {
    Bytes plain(kTextBlocks[i].bytes, kTextBlocks[i].bytes + kTextBlocks[i].size);
    // XOR with the same key undoes itself, so one pass recovers the text.
    for (auto& byte : plain) byte ^= kScrambleKey;
    return plain;
}

TEST(CompiledMenus, HaveTheirItemCounts) {
    const std::uint8_t counts[kMenuEntries] = {6, 9, 3, 10, 7, 1};
    std::size_t total = 0;
    // The starts must be the running sum of the counts (0, 6, 15, 18, 28, 35), ending at 36 items
    // in total; a gap or overlap would make item() read another menu's lines.
    for (std::size_t m = 0; m < kMenuEntries; ++m) {
        EXPECT_EQ(pullDown(m)[2], counts[m]) << m;
        EXPECT_EQ(kPullDownItemStart[m], total) << m;
        total += counts[m];
    }
    EXPECT_EQ(kPullDownItemCount, total);
    // Only the first four menus lead to articles, so the category table stops before the pictures
    // and Exit.
    EXPECT_EQ((std::vector<int>(kCategoryLengths, kCategoryLengths + kCategoryCount)),
              (std::vector<int>{6, 9, 3, 10}));
}

TEST(CompiledMenus, TitlesAndDescriptionsFit) {
    for (std::size_t m = 0; m < kMenuEntries; ++m) {
        const auto width = pullDown(m)[3];
        for (std::size_t i = 0; i < pullDown(m)[2]; ++i) {
            SCOPED_TRACE("menu " + std::to_string(m) + " item " + std::to_string(i));
            // An item is one byte for the hot letter's index, 30 for the title, one disabled flag
            // and 35 for the description. The description's limit of 34 leaves room for its zero.
            const auto title = text(item(m, i) + 1, 30);
            const auto description = text(item(m, i) + 32, 35);
            EXPECT_LE(description.size(), 34u);
            // The fifth line of the first menu is the separator: 24 line characters, no
            // description, and the only item whose flag must be set.
            if (m == 0 && i == 4) {
                EXPECT_EQ(title, std::string(24, '\xC4'));
                EXPECT_EQ(item(m, i)[0], 0);
                EXPECT_NE(item(m, i)[31], 0);
                EXPECT_EQ(description, "");
                continue;
            }
            EXPECT_EQ(item(m, i)[31], 0);
            ASSERT_FALSE(title.empty());
            EXPECT_EQ(title[0], ' ');
            // The leading blank counts towards the title's size, and the title must stay one
            // column narrower than the pull-down. The last menu, Exit, is exempt.
            if (m + 1 < kMenuEntries) {
                EXPECT_LE(title.size(), width - 1u) << title;
            }
        }
        EXPECT_EQ(item(m, 0)[31], 0) << "the first item of menu " << m << " must be enabled";
        EXPECT_EQ(item(m, pullDown(m)[2] - 1u)[31], 0) << "the last item of menu " << m;
    }
    EXPECT_EQ(text(item(5, 0) + 1, 30), " Leave ");
    EXPECT_EQ(item(5, 0)[0], 1);
    EXPECT_EQ(text(item(5, 0) + 32, 35), "         Doing What???");
}

TEST(CompiledMenus, HotLettersFollowTheRules) {
    std::size_t enabled = 0;
    std::size_t onFirstLetter = 0;
    std::vector<std::string> elsewhere;
    for (std::size_t m = 0; m < kMenuEntries; ++m) {
        // The set is new for each menu, so a hot letter may recur in another menu but not within
        // one.
        std::set<int> letters;
        for (std::size_t i = 0; i < pullDown(m)[2]; ++i) {
            if (item(m, i)[31] != 0) continue;
            const auto title = text(item(m, i) + 1, 30);
            const auto hot = item(m, i)[0];
            ASSERT_LT(hot, title.size()) << title;
            EXPECT_NE(title[hot], ' ') << title;
            // Setting bit 5 folds the case, so 'A' and 'a' count as the same letter.
            EXPECT_TRUE(letters.insert(title[hot] | 0x20).second)
                << "hot letter of \"" << title << "\" taken twice in menu " << m;
            if (pullDown(m)[10] == 0) continue;  // Exit: not a box
            ++enabled;
            // Index 0 is the leading blank, so 1 is the first letter. Of the 34 items counted (36
            // without the separator and Exit), 24 use it; the rest are listed when the total is
            // off.
            if (hot == 1) {
                ++onFirstLetter;
            } else {
                elsewhere.push_back(title + " @" + std::to_string(hot));
            }
        }
    }
    EXPECT_EQ(enabled, 34u);
    std::string list;
    for (const auto& entry : elsewhere) list += "\n  " + entry;
    EXPECT_EQ(onFirstLetter, 24u) << "items whose hot letter is not the first:" << list;
}

TEST(CompiledArticles, RecordsReachTheirBlocks) {
    std::uint32_t next = 0x1000;
    for (std::size_t i = 0; i < kArticleCount; ++i) {
        SCOPED_TRACE(i);
        const auto* r = record(i);
        const auto& block = kTextBlocks[i];
        EXPECT_EQ(word(r + 0), 0);
        EXPECT_EQ(word(r + 2), block.segment);
        EXPECT_EQ(block.segment, next) << "blocks lie one after the other, paragraph-aligned";
        ASSERT_GE(block.size, 1u);
        ASSERT_LE(block.size, 65535u);
        // The record stores the size less one, which is why an empty block is ruled out first: its
        // 0 would have no valid stored form.
        EXPECT_EQ(word(r + 10) + 1u, block.size);
        EXPECT_EQ(r[78], 1);
        // Sizes round up to whole 16-byte paragraphs, as segments count those: 17 bytes move the
        // next block on by 2, 16 bytes by 1.
        next += (block.size + 15) / 16;
    }
    EXPECT_EQ(kFirstFreeSegment, next);
    EXPECT_LE(next, 0xA000u);
}

TEST(CompiledArticles, HeadersFitTheReader) {
    for (std::size_t i = 0; i < kArticleCount; ++i) {
        SCOPED_TRACE(i);
        const auto title = text(record(i) + 33, 25);
        const auto author = text(record(i) + 58, 20);
        EXPECT_FALSE(title.empty());
        EXPECT_LE(title.size(), 22u);
        EXPECT_FALSE(author.empty());
        EXPECT_LE(author.size(), 14u);
    }
}

TEST(CompiledArticles, TextsLineUpWithTheirRecords) {
    for (std::size_t i = 0; i < kArticleCount; ++i) {
        SCOPED_TRACE(i);
        const auto plain = plainText(i);
        const auto lineFeeds = std::count(plain.begin(), plain.end(), 0x0A);
        // The stored count is line feeds plus one, so a text ending in a line feed has an empty
        // last line counted.
        EXPECT_EQ(word(record(i) + 12), lineFeeds + 1);
        std::size_t column = 0;
        int line = 1;
        for (const auto byte : plain) {
            if (byte == 0x0A) {
                column = 0;
                ++line;
                continue;
            }
            // A tab moves to the next multiple of 8, from column 3 to 8 and from 8 to 16, matching
            // how the reader's 76 columns are filled.
            column = byte == 0x09 ? (column / 8 + 1) * 8 : column + 1;
            EXPECT_LE(column, 76u) << "line " << line << " is too wide";
            if (column > 76) column = 0;  // one message per line
        }
    }
}

// Counts how often each record is named by the categories. A 0 would be an article with no menu
// line, a 2 one reached from two lines.
TEST(CompiledArticles, CategoryTablesCoverEveryRecordOnce) {
    std::vector<int> seen(kArticleCount, 0);
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        for (std::size_t i = 0; i < kCategoryLengths[c]; ++i) {
            const auto entry = kCategoryEntries[c][i];
            if (c == 0 && i == 4) {
                EXPECT_EQ(entry, kNoArticle);
                continue;
            }
            ASSERT_LT(entry, kArticleCount);
            ++seen[entry];
        }
    }
    EXPECT_EQ(seen, std::vector<int>(kArticleCount, 1));
    // Viruses are stored in reverse, so the first line of their menu leads to the last record.
    EXPECT_EQ(kCategoryEntries[3][0], kArticleCount - 1);
}

// The blocks as compiled are the sources' bodies scrambled, in storage order: the article
// menus in menu order, the Viruses from their last menu line to their first.
TEST(CompiledArticles, BlocksAreTheScrambledSources) {
    using contentc::MenuEntry;
    const auto issue = contentc::loadIssue(QX2_CONTENT_MANIFEST, contentc::diskReader());
    // These point into issue, which must therefore outlive the list.
    std::vector<const contentc::Article*> stored;
    for (std::size_t m = 0; m < 4; ++m) {
        std::vector<const contentc::Article*> menu;
        for (const auto& entry : issue.sections.at(m).entries) {
            if (entry.kind == MenuEntry::Kind::Article) menu.push_back(&entry.article);
        }
        if (m == 3) std::reverse(menu.begin(), menu.end());
        stored.insert(stored.end(), menu.begin(), menu.end());
    }
    ASSERT_EQ(stored.size(), kArticleCount);
    // With a zero key the XOR would change nothing, and the comparison below would pass on plain
    // text.
    EXPECT_NE(kScrambleKey, 0);
    for (std::size_t i = 0; i < kArticleCount; ++i) {
        SCOPED_TRACE(stored[i]->file);
        EXPECT_EQ(plainText(i), stored[i]->body);
        EXPECT_EQ(text(record(i) + 33, 25),
                  std::string(stored[i]->title.begin(), stored[i]->title.end()));
        EXPECT_EQ(text(record(i) + 58, 20),
                  std::string(stored[i]->writer.begin(), stored[i]->writer.end()));
    }
}

struct Cell {
    std::uint8_t ch, attr;
};

// Rows and columns count from 0: row 1, column 3 is cell 83, with its character at byte 166 and
// its attribute at 167.
Cell at(const std::uint8_t* image, int row, int col) {
    return {image[2 * (row * 80 + col)], image[2 * (row * 80 + col) + 1]};
}

std::string row(const std::uint8_t* image, int r, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out += static_cast<char>(at(image, r, c).ch);
    return out;
}

TEST(CompiledScreens, MainScreenFramesTheLogo) {
    const auto* image = kMainScreenImage;
    for (int c = 0; c < 80; ++c) {
        SCOPED_TRACE(c);
        // The top border is broken by 21 blank bright cells in columns 26 to 46.
        const bool title = c >= 26 && c <= 46;
        EXPECT_EQ(at(image, 0, c).ch, title ? 0x20 : 0xDC);
        EXPECT_EQ(at(image, 0, c).attr, title ? 0x0F : 0x08);
        EXPECT_EQ(at(image, 2, c).ch, 0xDF);
        EXPECT_EQ(at(image, 2, c).attr, 0x08);
        EXPECT_EQ(at(image, 22, c).ch, 0xDC);
        EXPECT_EQ(at(image, 22, c).attr, 0x08);
        EXPECT_EQ(at(image, 24, c).ch, 0xDF);
        EXPECT_EQ(at(image, 24, c).attr, 0x08);
        const auto status = at(image, 23, c);
        // The status row shades from light to dark in columns 18 to 20 and back in 56 to 58,
        // mirrored, with solid blocks elsewhere.
        if (c >= 18 && c <= 20) {
            EXPECT_EQ(status.ch, 0xB0 + (c - 18));
            EXPECT_EQ(status.attr, 0x91);
        } else if (c >= 56 && c <= 58) {
            EXPECT_EQ(status.ch, 0xB2 - (c - 56));
            EXPECT_EQ(status.attr, 0x91);
        } else {
            EXPECT_EQ(status.ch, 0xDB);
            EXPECT_EQ(status.attr, c >= 21 && c <= 55 ? 0x01 : 0x09);
        }
    }
    // The bar: each label where its MenuBarItem says, its hot letter in 9Eh.
    std::string bar(80, ' ');
    for (std::size_t m = 0; m < kMenuEntries; ++m) {
        // The bar's own header comes before its items. In an item, byte 0 is the hot letter's
        // index in the label, byte 1 the column and byte 3 the start of the label, so their sum
        // places the hot letter on the screen.
        const auto* entry = kMenuBarBytes + kMenuBarSize + m * kMenuBarItemSize;
        const auto label = text(entry + 3, 30);
        bar.replace(entry[1], label.size(), label);
        EXPECT_EQ(at(image, 1, entry[1] + entry[0]).attr, 0x9E) << label;
    }
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(at(image, 1, c).ch, static_cast<std::uint8_t>(bar[c])) << c;
        // Column 0 has an attribute of its own, checked below, and the hot letters were checked
        // above.
        if (c > 0 && at(image, 1, c).attr != 0x9E) {
            EXPECT_EQ(at(image, 1, c).attr, 0x9F) << c;
        }
    }
    EXPECT_EQ(at(image, 1, 0).attr, 0x18);
    const std::set<std::uint8_t> shapes = {0x20, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
    const std::set<std::uint8_t> colours = {0x0F, 0x7F, 0x08, 0x04, 0x78, 0x07,
                                            0x0C, 0x77, 0x4C, 0x74, 0x44};
    // The logo's rows may use only blanks, shades and block shapes in a fixed set of attributes.
    for (int r = 3; r <= 21; ++r) {
        for (int c = 0; c < 80; ++c) {
            EXPECT_TRUE(shapes.count(at(image, r, c).ch)) << r << "," << c;
            EXPECT_TRUE(colours.count(at(image, r, c).attr)) << r << "," << c;
        }
    }
}

TEST(CompiledScreens, ReaderScreenHasItsPlaces) {
    const auto* image = kReaderScreenImage;
    // B3h to DAh is the run of line-drawing characters in code page 437; which one stands in a
    // cell is left open.
    const auto isLine = [](std::uint8_t ch) { return ch >= 0xB3 && ch <= 0xDA; };
    for (int c = 0; c < 80; ++c) {
        for (const int r : {0, 2, 22, 24}) EXPECT_TRUE(isLine(at(image, r, c).ch)) << r << "," << c;
    }
    for (int r = 0; r < 25; ++r) {
        EXPECT_TRUE(isLine(at(image, r, 0).ch)) << r;
        EXPECT_TRUE(isLine(at(image, r, 79).ch)) << r;
    }
    EXPECT_EQ(row(image, 1, 3, 11), "Article :");
    EXPECT_EQ(row(image, 1, 39, 46), "Writer :");
    EXPECT_EQ(row(image, 1, 70, 78), std::string(9, ' '));
    EXPECT_EQ(row(image, 1, 13, 35), std::string(23, ' '));
    EXPECT_EQ(row(image, 1, 48, 68), std::string(21, ' '));
    for (const int c : {36, 69}) EXPECT_TRUE(isLine(at(image, 1, c).ch)) << c;
    for (int r = 3; r <= 21; ++r) {
        // Columns 1 to 76 of rows 3 to 21 must be blank: this is the 76-column area the texts are
        // measured against.
        EXPECT_EQ(row(image, r, 1, 76), std::string(76, ' ')) << r;
        EXPECT_TRUE(isLine(at(image, r, 77).ch)) << r;
    }
    // Codes 1Eh and 1Fh show as triangles pointing up and down, at the two ends of column 78.
    EXPECT_EQ(at(image, 3, 78).ch, 0x1E);
    EXPECT_EQ(at(image, 21, 78).ch, 0x1F);
    EXPECT_NE(row(image, 23, 2, 32).find("The Hollow Lantern #2"), std::string::npos);
    EXPECT_TRUE(isLine(at(image, 23, 36).ch));
    EXPECT_EQ(row(image, 23, 39, 55), "F1 - Save Article");
    EXPECT_EQ(row(image, 23, 59, 76), "F2 - Print Article");
}

}  // namespace
}  // namespace qx2::content
