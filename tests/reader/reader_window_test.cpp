// The reader window on small articles: scrolling by keys and by the scroll bar, the page with
// its tab stops and cut lines, the line number, the thumb and the final line feed.
#include <string>

#include <gtest/gtest.h>

#include "reader/article_record.h"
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
