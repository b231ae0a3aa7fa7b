// Boxes and tables drawn with line characters in the articles: every box's corners and sides
// line up as the reader shows them (tabs expanded to the next multiple of 8 columns).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "parser.h"

namespace qx2::content {
namespace {

// Finds boxes drawn with line characters in a text and reports each side, edge, divider or column
// line that fails to meet its partner. The text first becomes a Grid of Unicode glyphs with tabs
// expanded; boxFaults then scans it for top-left corners and measures each box from its left side
// and bottom edge. Small drawings with known faults prove the checker itself, passing through
// fromUtf8 so that they arrive as code page 437 bytes like real article bodies. The last test runs
// the same checker over the articles of the issue.
constexpr std::u32string_view kTopLeft = U"┌╔╒╓";
constexpr std::u32string_view kTopRight = U"┐╗╕╖";
constexpr std::u32string_view kBottomLeft = U"└╚╘╙";
constexpr std::u32string_view kBottomRight = U"┘╝╛╜";
// What may stand in a horizontal edge or a vertical side (crossings and tees included).
constexpr std::u32string_view kHorizontal = U"─═┬┴┼╤╧╪╦╩╬╥╨╫";
// Dividers' tees and crossings belong here too, so that a side runs on through a dividing row
// instead of ending there.
constexpr std::u32string_view kVertical = U"│║├┤┼╟╢╠╣╞╡╫╪╬";
constexpr std::u32string_view kLeftTee = U"├╟╠╞";
constexpr std::u32string_view kRightTee = U"┤╢╣╡";
constexpr std::u32string_view kDownTee = U"┬╤╦╥";

// A blank is in none of the sets, which is what stops every walk in boxFaults at a gap or at the
// end of the text.
bool isOneOf(char32_t c, std::u32string_view set) {
    return set.find(c) != set.npos;
}

// The text as the reader lays it out: one row of glyphs per line, tabs expanded.
class Grid {
  public:
    explicit Grid(const std::vector<std::uint8_t>& cp437) {
        // There is a row before the first byte, so rows_.back() is valid from the start; a text
        // ending in a line feed leaves an empty last row.
        rows_.emplace_back();
        for (const std::uint8_t byte : cp437) {
            std::u32string& row = rows_.back();
            if (byte == '\n') {
                rows_.emplace_back();
            } else if (byte == '\t') {
                // A tab always adds at least one blank: at column 3 it adds 5, at column 8 it adds
                // a full 8.
                row.append(8 - row.size() % 8, U' ');
            } else {
                row.push_back(cp437::toUnicode(byte));
            }
        }
    }
    int rows() const { return static_cast<int>(rows_.size()); }
    int columns(int row) const {
        return static_cast<int>(rows_[static_cast<std::size_t>(row)].size());
    }
    char32_t at(int row, int column) const {
        // Anything outside the text reads as a blank, so callers may look one row below the last
        // line or past a short row without checking bounds first.
        if (row < 0 || row >= rows() || column < 0 || column >= columns(row)) return U' ';
        return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

  private:
    std::vector<std::u32string> rows_;
};

std::string glyph(char32_t c) {
    std::string out = "'";
    cp437::appendUtf8(out, c);
    return out + "'";
}

// One message per fault, "line L: ...", columns counted from 1 and lines from `firstLine` (the
// source line the text begins on). A top-left corner with a side below it opens a box; a corner
// without one is a bracket over a table and is left alone.
std::vector<std::string> boxFaults(const std::vector<std::uint8_t>& text, int firstLine = 1) {
    const Grid grid(text);
    std::vector<std::string> faults;
    auto fault = [&](int row, const std::string& what) {
        faults.push_back("line " + std::to_string(row + firstLine) + ": " + what);
    };
    for (int top = 0; top < grid.rows(); ++top) {
        for (int left = 0; left < grid.columns(top); ++left) {
            if (!isOneOf(grid.at(top, left), kTopLeft) ||
                !isOneOf(grid.at(top + 1, left), kVertical)) {
                continue;
            }
            const std::string box = " (the box at line " + std::to_string(top + firstLine) +
                                    ", column " + std::to_string(left + 1) + ")";
            // The left side is followed down to the first glyph that is not part of a vertical;
            // that must be the bottom corner. Without one the box has no measurable size, so its
            // other checks are skipped.
            int bottom = top + 1;
            while (isOneOf(grid.at(bottom, left), kVertical)) ++bottom;
            if (!isOneOf(grid.at(bottom, left), kBottomLeft)) {
                fault(bottom, "the left side ends in " + glyph(grid.at(bottom, left)) +
                                  ", not a bottom corner" + box);
                continue;
            }
            // The bottom edge sets the width: where its run of horizontals ends is the column the
            // right side and the top right corner are held to. The top edge is not walked, because
            // it may carry a title.
            int right = left + 1;
            while (isOneOf(grid.at(bottom, right), kHorizontal)) ++right;
            if (!isOneOf(grid.at(bottom, right), kBottomRight)) {
                fault(bottom, "the bottom edge ends at column " + std::to_string(right + 1) +
                                  " in " + glyph(grid.at(bottom, right)) + box);
                continue;
            }
            const std::string column = "column " + std::to_string(right + 1);
            // A misplaced top corner does not end the checks, since the right column is already
            // known from the bottom edge and the rows can still be judged.
            if (!isOneOf(grid.at(top, right), kTopRight)) {
                fault(top, "the top right corner belongs in " + column + ", which holds " +
                               glyph(grid.at(top, right)) + box);
            }
            for (int row = top + 1; row < bottom; ++row) {
                if (!isOneOf(grid.at(row, right), kVertical)) {
                    fault(row, "the right side belongs in " + column + ", which holds " +
                                   glyph(grid.at(row, right)) + box);
                }
                // A left tee opens a dividing line, which must run unbroken to the right side and
                // end in a right tee. In "├──  │" the walk stops at index 3, reported as column 4.
                if (isOneOf(grid.at(row, left), kLeftTee)) {
                    int end = left + 1;
                    while (end < right && isOneOf(grid.at(row, end), kHorizontal)) ++end;
                    if (end != right || !isOneOf(grid.at(row, end), kRightTee)) {
                        fault(row, "the dividing line stops at column " + std::to_string(end + 1) +
                                       " in " + glyph(grid.at(row, end)) + box);
                    }
                }
            }
            // Each downward tee in the top edge promises a column line that reaches the bottom
            // edge. There a plain horizontal is accepted as well as an upward tee, since both are
            // in kHorizontal.
            for (int x = left + 1; x < right; ++x) {
                if (!isOneOf(grid.at(top, x), kDownTee)) continue;
                int row = top + 1;
                while (row < bottom && isOneOf(grid.at(row, x), kVertical)) ++row;
                if (row != bottom || !isOneOf(grid.at(bottom, x), kHorizontal)) {
                    fault(row, "the column line from column " + std::to_string(x + 1) +
                                   " stops in " + glyph(grid.at(row, x)) + box);
                }
            }
        }
    }
    return faults;
}

// Turns a drawing in the source into the bytes an article holds. A character that cannot be
// converted throws, so a mistyped case fails instead of being compared as something else.
std::vector<std::uint8_t> fromUtf8(std::string_view text) {
    std::vector<std::uint8_t> out;
    while (!text.empty()) {
        const auto ch = cp437::decodeUtf8(text);
        if (!ch) throw std::runtime_error("bad UTF-8 in a test case");
        // Line feed and tab must stay control bytes for Grid, so they bypass the code page lookup.
        if (*ch == U'\n' || *ch == U'\t') {
            out.push_back(static_cast<std::uint8_t>(*ch));
            continue;
        }
        const auto code = cp437::fromUnicode(*ch);
        if (!code) throw std::runtime_error("a test case holds a character outside code page 437");
        out.push_back(*code);
    }
    return out;
}

// One drawing and the exact messages expected for it, in the order boxFaults finds them; an empty
// list means the drawing must pass.
struct BoxCase {
    const char* name;
    const char* text;
    std::vector<std::string> faults;
};

// GoogleTest finds this by name and prints the case's name in its reports in place of the raw
// bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class ArticleBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(ArticleBoxes, FindsWhatIsCrooked) {
    EXPECT_EQ(boxFaults(fromUtf8(GetParam().text)), GetParam().faults) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleBoxes,
    testing::Values(
        BoxCase{"ClosedBoxes",
                "text\n"
                " ┌────┐  ╔══╗\n"
                " │ ab │  ║  ║\n"
                " └────┘  ╚══╝\n",
                {}},
        BoxCase{"TitleInTheTopEdge",
                "╔═╡ REPORT ╞═╗\n"
                "║ name       ║\n"
                "╟────────────╢\n"
                "╚════════════╝\n",
                {}},
        BoxCase{"TableWithColumnsAndDividers",
                "┌───┬────┐\n"
                "│ a │ bb │\n"
                "├───┼────┤\n"
                "│ c │ dd │\n"
                "└───┴────┘\n",
                {}},
        BoxCase{"BracketsOverATableAreNoBoxes",
                "   ┌── A ──┐  ┌─ B ─┐\n"
                "   R  G  B    R  G  B\n"
                "  ├─ view ─┤\n",
                {}},
        BoxCase{"TabsExpandBeforeTheBox",
                "\t┌──┐\n"
                "        │  │\n"
                "\t└──┘\n",
                {}},
        BoxCase{"SidesOneColumnWiderThanTopAndBottom",
                " ┌───┐\n"
                " │ ab │\n"
                " │ cd │\n"
                " └───┘\n",
                {"line 2: the right side belongs in column 6, which holds ' ' (the box at line 1, "
                 "column 2)",
                 "line 3: the right side belongs in column 6, which holds ' ' (the box at line 1, "
                 "column 2)"}},
        BoxCase{"ShortTopEdge",
                "┌──┐\n"
                "│   │\n"
                "└───┘\n",
                {"line 1: the top right corner belongs in column 5, which holds ' ' (the box at "
                 "line 1, column 1)"}},
        BoxCase{"LeftSideNeverCloses",
                "┌──┐\n"
                "│  │\n"
                "   \n",
                {"line 3: the left side ends in ' ', not a bottom corner (the box at line 1, "
                 "column 1)"}},
        BoxCase{"BottomEdgeBroken",
                "┌───┐\n"
                "│   │\n"
                "└─ ─┘\n",
                {"line 3: the bottom edge ends at column 3 in ' ' (the box at line 1, column 1)"}},
        BoxCase{"DividerStopsShort",
                "┌────┐\n"
                "├──  │\n"
                "└────┘\n",
                {"line 2: the dividing line stops at column 4 in ' ' (the box at line 1, column "
                 "1)"}},
        BoxCase{"ColumnLineStopsShort",
                "┌──┬──┐\n"
                "│  │  │\n"
                "│     │\n"
                "└──┴──┘\n",
                {"line 3: the column line from column 4 stops in ' ' (the box at line 1, column "
                 "1)"}}),
    [](const testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

// Checks the real articles. The body's own starting line is passed on, so a message names the line
// in the article's source file and not the line within the body.
TEST(IssueArticles, HaveStraightBoxes) {
    const contentc::Issue issue = contentc::loadIssue(QX2_CONTENT_MANIFEST, contentc::diskReader());
    int articles = 0;
    for (const auto& section : issue.sections) {
        for (const auto& entry : section.entries) {
            if (entry.kind != contentc::MenuEntry::Kind::Article) continue;
            ++articles;
            for (const std::string& fault :
                 boxFaults(entry.article.body, entry.article.bodyAt.line)) {
                ADD_FAILURE() << entry.article.file << ", " << fault;
            }
        }
    }
    // The count guards against passing with nothing checked, as would happen if the issue loaded
    // empty.
    EXPECT_EQ(articles, 27);
}

}  // namespace
}  // namespace qx2::content
