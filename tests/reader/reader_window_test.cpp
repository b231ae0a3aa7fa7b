// The reader window on small articles: scrolling by keys and by the scroll bar, the page with
// its tab stops and cut lines, the line number, the thumb and the final line feed.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "reader/article_record.h"
#include "reader/page_rows.h"
#include "reader/reader.h"
#include "reader_harness.h"

namespace qx2::test {
namespace {

constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kPageUp = 0x49, kPageDown = 0x51, kHome = 0x47,
                       kEnd = 0x4F;

using ReaderWindow = ReaderTest;

struct KeyCase {
    const char* name;
    int lines;       // length of the text
    int startLine;   // top line before the key
    std::uint8_t scan;
    int expectedTop;
};

class ReaderKeys : public ReaderTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ReaderKeys, MovesTheViewToTheExpectedLine) {
    const KeyCase& c = GetParam();
    setText(numberedLines(c.lines));
    openArticle(&article);
    // Reach the start line with Down, one line at a time, then the key under test.
    for (int i = 1; i < c.startLine; ++i) host.extended(kDown);
    host.extended(c.scan).esc();
    runReader(&article);
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(article.topLine, c.expectedTop);
    EXPECT_EQ(article.topOffset, lineOffset(c.expectedTop));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReaderKeys,
    ::testing::Values(
        KeyCase{"PageDownWithAFullPageLeft", 25, 6, kPageDown, 25},
        KeyCase{"PageDownRefusedNearTheEnd", 25, 7, kPageDown, 7},
        KeyCase{"DownReachesTheLastLine", 25, 24, kDown, 25},
        KeyCase{"DownStopsOnTheLastLine", 25, 25, kDown, 25},
        KeyCase{"PageUpClampsAtLineOne", 40, 10, kPageUp, 1},
        KeyCase{"PageUpByAFullPage", 40, 25, kPageUp, 6},
        KeyCase{"UpOnLineOneChangesNothing", 40, 1, kUp, 1},
        KeyCase{"UpByOne", 40, 5, kUp, 4},
        KeyCase{"HomeGoesToLineOne", 40, 30, kHome, 1},
        KeyCase{"EndShowsTheLastPage", 43, 1, kEnd, 25},
        KeyCase{"EndOnAShortText", 5, 1, kEnd, 1},
        KeyCase{"EndOnExactlyOnePage", 19, 1, kEnd, 1},
        KeyCase{"OtherKeysAreIgnored", 40, 3, 0x3D, 3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ReaderWindow, EndOnFortyThreeLinesShowsLines25To43) {
    setText(numberedLines(43));
    viewLine(43);
    scrollBy(-(article.windowRows - 1));
    EXPECT_EQ(rowText(3, 1, 8), "line 25 ");
    EXPECT_EQ(rowText(21, 1, 8), "line 43 ");
}

TEST_F(ReaderWindow, DownMovesUntilTheLastLineIsAtTheTopWithBlankRowsBelow) {
    setText(numberedLines(5));
    for (int i = 0; i < 10; ++i) scrollBy(1);
    EXPECT_EQ(article.topLine, 5);
    EXPECT_EQ(rowText(3, 1, 7), "line 5 ");
    EXPECT_EQ(rowText(4, 1, 76), std::string(76, ' '));
    EXPECT_EQ(attributeAt(21, 76), 0x09);
}

TEST_F(ReaderWindow, MovingBackKeepsTheLinesPassedUpToTheStart) {
    setText("\n\nthird\n\nfifth");
    viewLine(5);
    moveBack(2);
    EXPECT_EQ(article.topLine, 3);
    EXPECT_EQ(article.topOffset, 2);
    moveBack(10);
    EXPECT_EQ(article.topLine, 1);
    EXPECT_EQ(article.topOffset, 0);
    // Empty lines count as lines on the way forward too.
    moveForward(3);
    EXPECT_EQ(article.topLine, 4);
    EXPECT_EQ(article.topOffset, 8);
}

TEST_F(ReaderWindow, MovingForwardFindsALineFeedInTheTextsLastByte) {
    // The text's last byte ends a one-character line: the empty line after it is the last.
    setText("a\nx\n");
    moveForward(2);
    EXPECT_EQ(article.topLine, 3);
    EXPECT_EQ(article.topOffset, 3);
    moveBack(1);
    EXPECT_EQ(article.topLine, 2);
    EXPECT_EQ(article.topOffset, 2);
}

TEST_F(ReaderWindow, PageShowsTabStopsFromTheWindowsLeftEdge) {
    setText("\tA\nab\tB\nabcdefgh\tC");
    drawPage();
    EXPECT_EQ(rowText(3, 1, 10), "        A ");
    EXPECT_EQ(rowText(4, 1, 10), "ab      B ");
    EXPECT_EQ(rowText(5, 1, 18), "abcdefgh        C ");
}

TEST_F(ReaderWindow, TabNearTheRightEdgeFillsOnlyToTheEdgeAndCutsTheLine) {
    // 73 characters put the tab in window column 73: three blanks reach the edge.
    setText(std::string(73, 'x') + "\tY\nnext line");
    drawReaderScreen();
    drawPage();
    EXPECT_EQ(rowText(3, 1, 73), std::string(73, 'x'));
    EXPECT_EQ(rowText(3, 74, 3), "   ");
    // Column 77, beyond the window, keeps the screen's art.
    EXPECT_EQ(charAt(3, 77), readerScreenImage[(3 * 80 + 77) * 2]);
    EXPECT_EQ(attributeAt(3, 77), readerScreenImage[(3 * 80 + 77) * 2 + 1]);
    EXPECT_EQ(rowText(4, 1, 10), "next line ");
}

TEST_F(ReaderWindow, TabInColumn72FillsTheLastFourCells) {
    setText(std::string(72, 'x') + "\tY");
    drawPage();
    EXPECT_EQ(rowText(3, 73, 4), "    ");
    EXPECT_EQ(rowText(4, 1, 3), "   ");
}

TEST_F(ReaderWindow, LongLinesAreCutAtTheWindowEdge) {
    const std::string exact(76, 'e');
    std::string longer(76, 'L');
    longer += "TAIL";
    setText(exact + "\n" + longer + "\nafter");
    drawPage();
    EXPECT_EQ(rowText(3, 1, 76), exact);
    EXPECT_EQ(rowText(4, 1, 76), std::string(76, 'L'));
    EXPECT_EQ(rowText(5, 1, 6), "after ");
    EXPECT_NE(charAt(4, 77), 'T');
}

TEST_F(ReaderWindow, LinesLongerThanManyRowsAreCutAndTheNextLineFollows) {
    // Far longer than a row, with tabs in the part shown and in the part cut off.
    std::string longer = "a\tb";
    while (longer.size() < 1500) longer += "0123456789\t";
    setText(longer + "\nafter\n" + std::string(90, 'z'));
    drawPage();
    EXPECT_EQ(rowText(3, 1, 12), "a       b012");
    EXPECT_EQ(rowText(4, 1, 6), "after ");
    EXPECT_EQ(rowText(5, 1, 76), std::string(76, 'z'));  // cut at the end of the text
    EXPECT_EQ(rowText(6, 1, 76), std::string(76, ' '));
}

TEST_F(ReaderWindow, CarriageReturnShowsAsItsGlyph) {
    setText("a\rb");
    drawPage();
    EXPECT_EQ(charAt(3, 2), 0x0D);
    EXPECT_EQ(charAt(3, 3), 'b');
    EXPECT_EQ(attributeAt(3, 2), 0x09);
}

// ---- Pages drawn again: rows the last page showed are taken again only where they still hold.

class KeptRowsTest : public ReaderTest {
protected:
    // The window's cells, characters and attributes.
    std::string windowCells() const {
        std::string cells;
        for (int row = 3; row <= 21; ++row) {
            for (int column = 1; column <= 76; ++column) {
                cells += static_cast<char>(charAt(row, column));
                cells += static_cast<char>(attributeAt(row, column));
            }
        }
        return cells;
    }
    // The window as a page composed afresh shows it.
    std::string freshWindowCells() {
        forgetComposedRows();
        drawPage();
        return windowCells();
    }
    void putText(std::size_t offset, std::string_view bytes) {
        platform::copyToMemory(FarPtr{static_cast<std::uint16_t>(offset), kTextSegment},
                               bytes.data(), bytes.size());
    }
};

TEST_F(KeptRowsTest, ScrolledPagesShowWhatPagesComposedAfreshShow) {
    // Tabs, empty lines, lines cut at the edge, one longer than a whole page of text, and the end.
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        text += "line " + std::to_string(i);
        if (i % 3 == 0) text += "\tafter a tab\t|";
        if (i % 7 == 0) text += std::string(90, 'w') + "cut";
        if (i == 20) text += std::string(3000, 'L');
        text += i % 5 == 0 ? "\n\n" : "\n";
    }
    text += "the last line";
    setText(text);
    drawReaderScreen();
    drawPage();
    // Line by line both ways (every row but one taken again), and jumps by less and more than
    // a page.
    std::vector<int> steps(25, 1);
    steps.insert(steps.end(), 25, -1);
    steps.insert(steps.end(), {5, 1, 1, -3, 19, 1, -1, 2, 40, 1, 1, 30, -1, -19, -60});
    // Then a fixed walk of short and long steps, whose rows come from pages of all ages.
    const int walk[] = {1, -1, 2, -2, 3, 18, -18, 19, -20, 1, 1, -1};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        steps.push_back(walk[(seed >> 16) % std::size(walk)]);
    }
    for (int step : steps) {
        scrollBy(step);
        const std::string scrolled = windowCells();
        EXPECT_EQ(scrolled, freshWindowCells())
            << "after a step of " << step << " to line " << article.topLine;
    }
}

enum class Change {
    character, lineFeed, tab, attribute, textEndsEarlier, textEndsLater, width, otherText
};

struct ChangeCase {
    const char* name;
    Change change;
};

class PageAfterAChange : public KeptRowsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PageAfterAChange, ShowsWhatAPageComposedAfreshShows) {
    // Lines 2-19 fill all rows but the last.
    setText(numberedLines(18) + "\n\tlast");
    if (GetParam().change == Change::width) article.windowColumns = 40;
    drawPage();
    scrollBy(1);
    switch (GetParam().change) {
        case Change::character: putText(lineOffset(6) + 2, "X"); break;
        case Change::lineFeed: putText(lineOffset(9) + 3, "\n"); break;
        case Change::tab: putText(lineOffset(17) + 1, "\t"); break;
        case Change::attribute: article.textAttribute = 0x1E; break;
        case Change::textEndsEarlier:
            article.lastIndex = static_cast<std::uint16_t>(lineOffset(12) + 3);
            break;
        case Change::textEndsLater:
            putText(article.lastIndex + 1u, "ed");
            article.lastIndex = static_cast<std::uint16_t>(article.lastIndex + 2);
            break;
        case Change::width: article.windowColumns = 76; break;
        case Change::otherText: {
            const std::string other(article.lastIndex + 1u, 'o');
            platform::copyToMemory(FarPtr{0, 0x4000}, other.data(), other.size());
            article.text = FarPtr{0, 0x4000};
            break;
        }
    }
    drawPage();
    const std::string drawn = windowCells();
    EXPECT_EQ(drawn, freshWindowCells());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PageAfterAChange,
    ::testing::Values(ChangeCase{"OneCharacterOfARow", Change::character},
                      ChangeCase{"ALineFeedWhereACharacterWas", Change::lineFeed},
                      ChangeCase{"ATabWhereACharacterWas", Change::tab},
                      ChangeCase{"TheAttribute", Change::attribute},
                      ChangeCase{"TheTextEndsEarlier", Change::textEndsEarlier},
                      ChangeCase{"TheTextEndsLater", Change::textEndsLater},
                      ChangeCase{"TheWidth", Change::width},
                      ChangeCase{"AnotherTextOfTheSameLength", Change::otherText}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(KeptRowsTest, ChangedCharacterShowsOnThePageDrawnAfter) {
    setText(numberedLines(30));
    drawPage();
    putText(lineOffset(2), "L");
    drawPage();
    EXPECT_EQ(rowText(4, 1, 7), "Line 2 ");
}

struct LineNumberCase {
    int line;
    const char* cells;  // columns 70-73
};

class LineNumber : public ReaderTest, public ::testing::WithParamInterface<LineNumberCase> {};

TEST_P(LineNumber, FillsColumns70To73) {
    setText(numberedLines(3));
    article.topLine = static_cast<std::uint16_t>(GetParam().line);
    drawLineNumber();
    EXPECT_EQ(rowText(1, 70, 4), GetParam().cells);
    const std::string cells = GetParam().cells;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(attributeAt(1, 70 + i), cells[static_cast<std::size_t>(i)] == '[' ? 0x03 : 0x0B)
            << "column " << 70 + i;
    }
}

INSTANTIATE_TEST_SUITE_P(Digits, LineNumber,
                         ::testing::Values(LineNumberCase{1, "  [1"}, LineNumberCase{12, " [12"},
                                           LineNumberCase{123, "[123"}));

TEST_F(ReaderWindow, ThumbIsAtTheTopOnLineOneAndAtTheBottomOnTheLastLine) {
    setText(numberedLines(5));  // shorter than the track: 16 x 1 / 5 would give 3
    drawThumb();
    EXPECT_EQ(article.thumbPosition, 0);
    EXPECT_EQ(charAt(4, 78), 0xDB);
    viewLine(5);
    drawThumb();
    EXPECT_EQ(article.thumbPosition, 16);
    EXPECT_EQ(charAt(20, 78), 0xDB);
    EXPECT_EQ(charAt(4, 78), ' ');
    EXPECT_EQ(attributeAt(4, 78), article.barAttribute);
    viewLine(3);
    drawThumb();
    EXPECT_EQ(article.thumbPosition, 9);  // 16 x 3 / 5
    EXPECT_EQ(charAt(13, 78), 0xDB);
    EXPECT_EQ(charAt(20, 78), ' ');
}

TEST_F(ReaderWindow, TrackPressOnTheThumbsRowChangesNothing) {
    setText(numberedLines(100));
    viewLine(3);
    drawThumb();  // 16 x 3 / 100 = 0: still on row 4
    lastMouseEvent.row = 4;
    jumpToTrackRow();
    EXPECT_EQ(article.topLine, 3);
}

struct TrackCase {
    int row;
    int expectedTop;
};

class TrackJump : public ReaderTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackJump, ShowsTheLineTheRowStandsFor) {
    setText(numberedLines(100));
    viewLine(50);
    drawThumb();
    lastMouseEvent.row = static_cast<std::uint16_t>(GetParam().row);
    jumpToTrackRow();
    EXPECT_EQ(article.topLine, GetParam().expectedTop);
    EXPECT_EQ(rowText(3, 1, 9), "line " + std::to_string(GetParam().expectedTop) +
                                    std::string(4 - std::to_string(GetParam().expectedTop).size(), ' '));
}

// Row 4 is position 0 (line 1); row 20 is position 16, the last line; row 8 is 4/16 of 100.
INSTANTIATE_TEST_SUITE_P(Rows, TrackJump,
                         ::testing::Values(TrackCase{4, 1}, TrackCase{20, 100}, TrackCase{8, 26}));

TEST_F(ReaderWindow, FinalLineFeedIsTrimmedOncePerStart) {
    setText("a\nb\n\n");
    openArticle(&article);
    const int expected[][2] = {{3, 3}, {2, 2}, {2, 2}};  // lastIndex, lineCount after each start
    for (const auto& e : expected) {
        host.esc();
        runReader(&article);
        EXPECT_EQ(article.lastIndex, e[0]);
        EXPECT_EQ(article.lineCount, e[1]);
    }
}

TEST_F(ReaderWindow, HeaderShowsTitleWriterAndLineCount) {
    setText(numberedLines(43));
    drawReaderScreen();
    EXPECT_EQ(rowText(1, 13, 12), "Test Article");
    EXPECT_EQ(rowText(1, 48, 9), "A. Writer");
    EXPECT_EQ(rowText(1, 74, 4), "/43]");
    EXPECT_EQ(attributeAt(1, 74), 0x03);
    EXPECT_EQ(attributeAt(1, 75), 0x0B);
    EXPECT_EQ(attributeAt(1, 77), 0x03);
    for (int row = 4; row <= 20; ++row) EXPECT_EQ(attributeAt(row, 78), article.barAttribute);
}

TEST_F(ReaderWindow, ScrollBarColourFollowsTheSharedRandomSequence) {
    setText(numberedLines(3));
    // The generator's first values from its start are 41, 18467, 6334, 26500: odd, odd, even.
    const std::uint8_t expected[] = {0x19, 0x19, 0xCF, 0xCF};
    for (std::uint8_t attribute : expected) {
        drawReaderScreen();
        EXPECT_EQ(article.barAttribute, attribute);
    }
}

// ---- The mouse on the scroll bar.

TEST_F(ReaderWindow, DownArrowScrollsOnceThenPausesBeforeRepeating) {
    setText(numberedLines(200));
    openArticle(&article);
    host.mouseTo(78, 21).buttons(1).wait(120).buttons(0).wait(10).esc();
    runReader(&article);
    EXPECT_EQ(article.topLine, 2);
}

TEST_F(ReaderWindow, HeldArrowRepeatsUntilReleasedOrLeft) {
    setText(numberedLines(200));
    openArticle(&article);
    host.mouseTo(78, 21).buttons(1).wait(400).mouseTo(70, 10).wait(200);
    int lineWhenLeft = 0;
    host.then([&](Machine&) { lineWhenLeft = article.topLine; }).wait(200);
    int lineLater = 0;
    host.then([&](Machine&) { lineLater = article.topLine; }).buttons(0).esc();
    runReader(&article);
    EXPECT_GT(lineWhenLeft, 3);
    EXPECT_EQ(lineLater, lineWhenLeft);
}

TEST_F(ReaderWindow, UpArrowScrollsBack) {
    setText(numberedLines(200));
    openArticle(&article);
    for (int i = 0; i < 5; ++i) host.extended(kDown);
    host.mouseTo(78, 3).buttons(1).wait(120).buttons(0).wait(10).esc();
    runReader(&article);
    EXPECT_EQ(article.topLine, 5);
}

TEST_F(ReaderWindow, TrackPressJumpsAndDragFollowsThePointer) {
    setText(numberedLines(100));
    openArticle(&article);
    int lineAfterPress = 0, lineOffTrack = 0;
    host.mouseTo(78, 12).buttons(1).wait(50);
    host.then([&](Machine&) { lineAfterPress = article.topLine; });
    // Off the track while held: nothing; back on it further down: the view follows.
    host.mouseTo(60, 18).wait(50);
    host.then([&](Machine&) { lineOffTrack = article.topLine; });
    host.mouseTo(78, 16).wait(50).buttons(0).wait(10).esc();
    runReader(&article);
    EXPECT_EQ(lineAfterPress, 51);  // position 8: 8/16 of 100 lines, shown from line 51
    EXPECT_EQ(lineOffTrack, 51);
    EXPECT_EQ(article.topLine, 76);  // position 12
    EXPECT_EQ(article.thumbPosition, 12);
}

TEST_F(ReaderWindow, RightButtonLeavesOnlyWhenReleased) {
    setText(numberedLines(30));
    openArticle(&article);
    // Long after the press, with the button still held, the reader is still on the screen.
    std::string headerWhileHeld;
    host.mouseTo(40, 10).buttons(2).wait(3000);
    host.then([&](Machine&) { headerWhileHeld = rowText(1, 3, 9); }).buttons(0);
    runReader(&article);
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(headerWhileHeld, "Article :");
}

}  // namespace
}  // namespace qx2::test
