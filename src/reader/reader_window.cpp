// The reader window: the reader screen, one page of the article, the line number and the scroll
// bar, driven by the keyboard and by the mouse on the scroll bar.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/delay.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "content/content_data.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "reader/article_record.h"
#include "reader/page_rows.h"
#include "reader/reader.h"
#include "services/random.h"
#include "services/startup_flags.h"
#include "services/transitions.h"

namespace qx2 {

MouseEvent lastMouseEvent{};
const std::uint8_t* const readerScreenImage = content::kReaderScreenImage;

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kBracketAttribute = 0x03;
constexpr std::uint8_t kHeaderAttribute = 0x03;
constexpr std::uint8_t kCountAttribute = 0x0B;
constexpr std::uint16_t kHiddenCursor = 0x2000;
constexpr std::uint16_t kArrowPauseMs = 200;

constexpr std::uint8_t kKeyEnter = 0x0D;
constexpr std::uint8_t kKeyEsc = 0x1B;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPageUp = 0x49;
constexpr std::uint8_t kScanPageDown = 0x51;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanF2 = 0x3C;

void putCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    const auto offset = static_cast<std::uint16_t>((row * screenState.columns + column) * 2);
    platform::pokeWord(screenState.screen.segment, offset, makeWord(attribute, character));
}

std::uint8_t at(std::uint32_t index) { return textByte(*currentArticle, index); }

// The text's bytes as at() gives them, read in blocks around the ones asked for, for loops that
// walk through the text a byte at a time.
class TextWalk {
public:
    explicit TextWalk(const ArticleRecord& article) : article_(article) {}
    std::uint8_t operator()(std::uint32_t index) {
        if (index - start_ >= count_) readAround(index);
        return bytes_[index - start_];
    }
    // The first line feed from `from` up to `last` (the text's last index), or last + 1.
    std::uint32_t nextLineFeed(std::uint32_t from, std::uint32_t last) {
        while (from <= last) {
            if (from - start_ >= count_) readAround(from);
            const std::uint32_t end = std::min(last + 1, start_ + count_);
            const std::uint8_t* at = bytes_ + (from - start_);
            if (const void* found = std::memchr(at, kLineFeed, end - from)) {
                return from + static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - at);
            }
            from = end;
        }
        return last + 1;
    }
    // The last line feed from `from` down to the start, if there is one.
    std::optional<std::uint32_t> previousLineFeed(std::uint32_t from) {
        for (;;) {
            if (from - start_ >= count_) readAround(from);
            for (std::uint32_t q = from + 1; q-- > start_;) {
                if (bytes_[q - start_] == kLineFeed) return q;
            }
            if (start_ == 0) return std::nullopt;
            from = start_ - 1;
        }
    }

private:
    static constexpr std::uint32_t kBehind = 256, kSize = 1024;
    void readAround(std::uint32_t index) {
        start_ = index > kBehind ? index - kBehind : 0;
        const std::uint32_t end =
            std::max(index + 1, std::min<std::uint32_t>(article_.lastIndex + 1u, start_ + kSize));
        count_ = end - start_;
        textBytes(article_, start_, bytes_, count_);
    }
    const ArticleRecord& article_;
    std::uint32_t start_ = 0, count_ = 0;
    std::uint8_t bytes_[kSize];
};

// Cells side by side from (row, column), as putCell would put them one by one.
void putRow(int row, int column, const std::uint16_t* cells, int count) {
    auto offset = static_cast<std::uint16_t>((row * screenState.columns + column) * 2);
    while (count > 0) {
        // Up to the end of the segment, where the offsets wrap (cells start at even offsets).
        const int fit = std::min(count, (0x10000 - offset) / 2);
        platform::copyWordsToMemory(FarPtr{offset, screenState.screen.segment}, cells,
                                    static_cast<std::size_t>(fit));
        cells += fit;
        count -= fit;
        offset = static_cast<std::uint16_t>(offset + 2 * fit);
    }
}

// Rows of `count` cells one under the other from (row, column), as putRow would put them one
// after another.
void putRows(int row, int column, const std::uint16_t* const* rows, int rowCount, int count) {
    constexpr int kBatch = 32;
    FarPtr at[kBatch];
    const std::uint16_t* from[kBatch];
    int batched = 0;
    auto flush = [&] {
        platform::copyWordBlocksToMemory(at, from, static_cast<std::size_t>(batched),
                                         static_cast<std::size_t>(count));
        batched = 0;
    };
    for (int i = 0; i < rowCount; ++i) {
        const auto offset = static_cast<std::uint16_t>(((row + i) * screenState.columns + column) * 2);
        if (0x10000 - offset < 2 * count) {  // a row across the segment's end
            flush();
            putRow(row + i, column, rows[i], count);
            continue;
        }
        at[batched] = FarPtr{offset, screenState.screen.segment};
        from[batched] = rows[i];
        if (++batched == kBatch) flush();
    }
    flush();
}

bool onTrack(int column, int row) {
    const ArticleRecord& a = *currentArticle;
    return column == a.downArrowColumn && row > a.upArrowRow && row < a.downArrowRow;
}

// Scrolls by `step` at once, then again and again without pause after the first 200 ms while
// the left button stays down on the arrow's cell.
void holdArrow(int step, int arrowRow, int arrowColumn) {
    scrollBy(step);
    delayMs(kArrowPauseMs);
    while ((mouseButtons() & 1) != 0 && mouseState.row == arrowRow &&
           mouseState.column == arrowColumn) {
        scrollBy(step);
    }
}

void showLastPage() {
    ArticleRecord& a = *currentArticle;
    TextWalk text(a);
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i <= a.lastIndex; ++i) {
        if (text(i) == kLineFeed) start = i + 1;
    }
    a.topOffset = static_cast<std::uint16_t>(start);
    a.topLine = a.lineCount;
    scrollBy(-(a.windowRows - 1));
}

// Acts on one extended key; none of them leaves the reader.
void extendedKey(std::uint8_t scan) {
    ArticleRecord& a = *currentArticle;
    switch (scan) {
        case kScanUp: scrollBy(-1); break;
        case kScanDown: scrollBy(1); break;
        case kScanPageUp: scrollBy(-a.windowRows); break;
        case kScanPageDown: scrollBy(a.windowRows); break;
        case kScanHome:
            a.topOffset = 0;
            a.topLine = 1;
            scrollBy(0);
            break;
        case kScanEnd: showLastPage(); break;
        case kScanF1:
            saveArticle();
            scrollBy(0);
            break;
        case kScanF2:
            printArticle();
            scrollBy(0);
            break;
        default: break;
    }
}

// Takes one queued mouse event and acts on it; true when it asks to leave the reader.
bool mouseStep() {
    if (!mouseEventPending()) return false;
    mouseGetEvent(&lastMouseEvent);
    const ArticleRecord& a = *currentArticle;
    const MouseEvent& e = lastMouseEvent;
    const bool left = (e.events & EV_LEFT_PRESSED) != 0;
    if (left && e.row == a.downArrowRow && e.column == a.downArrowColumn) {
        holdArrow(1, a.downArrowRow, a.downArrowColumn);
    } else if (left && e.row == a.upArrowRow && e.column == a.upArrowColumn) {
        holdArrow(-1, a.upArrowRow, a.upArrowColumn);
    } else if (left && onTrack(e.column, e.row)) {
        jumpToTrackRow();
        while ((mouseButtons() & 1) != 0) {
            if (onTrack(mouseState.column, mouseState.row)) {
                lastMouseEvent.row = mouseState.row;
                jumpToTrackRow();
            }
        }
    } else if ((e.events & EV_RIGHT_PRESSED) != 0) {
        while ((mouseButtons() & 2) != 0) {
        }
        return true;
    }
    return false;
}

}  // namespace

void runReader(ArticleRecord* article) {
    currentArticle = article;
    // A final line feed would only add an empty last line; one is dropped at every start. A
    // block of one byte keeps it, since an empty block has no last index.
    if (article->lastIndex > 0 && at(article->lastIndex) == kLineFeed) {
        --article->lastIndex;
        --article->lineCount;
    }
    drawReaderScreen();
    mouseShow();
    mouseSetPosition(savedPointerX, savedPointerY);
    scrollBy(0);

    for (;;) {
        if (platform::keyWaiting()) {
            const std::uint8_t key = platform::readKey();
            if (key == 0) {
                extendedKey(platform::readKey());
            } else if (key == kKeyEsc || key == kKeyEnter) {
                break;
            }
        }
        if (mouseStep()) break;
    }
    exitTransition();
}

void drawReaderScreen() {
    ArticleRecord& a = *currentArticle;
    setCursorShape(kHiddenCursor);
    fillScreen(0x0F20);
    copyScreen(readerScreenImage);
    a.barAttribute = (nextRandom() % 2 == 0) ? 0xCF : 0x19;
    clearWindow(a.barAttribute, 4, 78, 20, 78);

    char count[8];
    std::snprintf(count, sizeof count, "%u", static_cast<unsigned>(a.lineCount));
    setCursor(1, 74);
    writeString("/", kBracketAttribute);
    writeString(count, kCountAttribute);
    writeString("]", kBracketAttribute);
    // The fields are zero-padded; a full field without its terminator is cut at its end.
    char text[26];
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof a.title), a.title);
    setCursor(1, 13);
    writeString(text, kHeaderAttribute);
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof a.author), a.author);
    setCursor(1, 48);
    writeString(text, kHeaderAttribute);
}

void scrollBy(int lines) {
    if (lines > 0) moveForward(lines);
    if (lines < 0) moveBack(-lines);
    mouseHide();
    drawPage();
    drawLineNumber();
    drawThumb();
    mouseShow();
}

void moveForward(int lines) {
    ArticleRecord& a = *currentArticle;
    const std::uint32_t last = a.lastIndex;
    TextWalk text(a);
    std::uint32_t p = a.topOffset;
    std::uint32_t k = a.topLine;
    for (int i = 0; i < lines; ++i) {
        if (p >= last) return;
        if (text(p) == kLineFeed) {
            ++p;
        } else {
            p = text.nextLineFeed(p + 1, last);
            if (p > last) return;  // the last line: no line after it
            if (p < last) ++p;
        }
        ++k;
    }
    a.topOffset = static_cast<std::uint16_t>(p);
    a.topLine = static_cast<std::uint16_t>(k);
}

void moveBack(int lines) {
    ArticleRecord& a = *currentArticle;
    TextWalk text(a);
    std::uint32_t p = a.topOffset;
    int line = a.topLine;
    if (p != 0) {
        for (int i = 0; i < lines; ++i) {
            --p;  // onto the line feed that ends the previous line
            if (p == 0) {
                --line;
                break;
            }
            --p;
            --line;
            const std::optional<std::uint32_t> lineFeed = text.previousLineFeed(p);
            if (!lineFeed) {  // the first line
                p = 0;
                break;
            }
            p = *lineFeed + 1;
        }
    }
    a.topOffset = static_cast<std::uint16_t>(p);
    a.topLine = static_cast<std::uint16_t>(line < 1 ? 1 : line);
}

void drawPage() {
    const ArticleRecord& a = *currentArticle;
    const std::uint16_t* rows[256];
    composePage(a, rows);
    putRows(a.windowTop, a.windowLeft, rows, a.windowRows, a.windowColumns);
}

void drawLineNumber() {
    const ArticleRecord& a = *currentArticle;
    unsigned value = a.topLine;
    int column = a.counterColumn;
    const int first = column - 3;
    // Three digits at most fit beside the bracket; longer numbers show their last three.
    int digits = 0;
    do {
        putCell(a.counterRow, column--, static_cast<std::uint8_t>('0' + value % 10),
                a.counterAttribute);
        value /= 10;
        ++digits;
    } while (value != 0 && digits < 3);
    putCell(a.counterRow, column--, '[', kBracketAttribute);
    while (column >= first) putCell(a.counterRow, column--, kBlank, a.counterAttribute);
}

void drawThumb() {
    ArticleRecord& a = *currentArticle;
    const int old = a.thumbPosition;
    const auto quotient =
        static_cast<float>(static_cast<double>(a.topLine) / static_cast<double>(a.lineCount));
    int position = static_cast<int>(static_cast<double>(quotient) * a.trackLength);
    if (position > a.trackLength) position = a.trackLength;
    if (a.topLine == 1) position = 0;
    a.thumbPosition = static_cast<std::uint8_t>(position);
    putCell(a.trackTop + old, a.trackColumn, kBlank, a.barAttribute);
    putCell(a.trackTop + position, a.trackColumn, kFullBlock, a.barAttribute);
}

void jumpToTrackRow() {
    ArticleRecord& a = *currentArticle;
    const int q = lastMouseEvent.row - a.upArrowRow - 1;
    if (q == a.thumbPosition) return;
    const auto quotient =
        static_cast<float>(static_cast<double>(q) / static_cast<double>(a.trackLength));
    int n = static_cast<int>(static_cast<double>(quotient) * a.lineCount);
    if (n == a.lineCount) n = a.lineCount - 1;
    a.topOffset = 0;
    a.topLine = 1;
    scrollBy(n);
}

}  // namespace qx2
