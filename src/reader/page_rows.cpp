// Composing the reader window's rows, and keeping those of the last page drawn.
#include "reader/page_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "reader/article_record.h"

namespace qx2 {
namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kBlank = 0x20;

// Rows are composed in blocks of kBlock cells; the last block of a stretch may run past its
// end, into cells that a later stretch of the row or the row's slack writes over.
constexpr std::uint32_t kBlock = 16;

void widenInBlocks(std::uint16_t* __restrict to, const std::uint8_t* __restrict from,
                   std::uint32_t count, std::uint8_t attribute) {
    for (std::uint32_t i = 0; i < count; i += kBlock) {
        for (std::uint32_t k = 0; k < kBlock; ++k) to[i + k] = makeWord(attribute, from[i + k]);
    }
}

void fillInBlocks(std::uint16_t* __restrict to, std::uint32_t count, std::uint16_t cell) {
    for (std::uint32_t i = 0; i < count; i += kBlock) {
        for (std::uint32_t k = 0; k < kBlock; ++k) to[i + k] = cell;
    }
}

// The text, read ahead a page at a time.
class PageText {
  public:
    void start() { pageStart_ = pageEnd_ = 0; }
    // `count` bytes from `from` (count <= kPage, from + count <= last + 1), and at least kBlock
    // more after them: the text's or zeros.
    const std::uint8_t* at(const ArticleRecord& a, std::uint32_t from, std::uint32_t count) {
        if (from < pageStart_ || from + count > pageEnd_ || &a != article_) {
            const std::uint32_t n = std::min<std::uint32_t>(a.lastIndex - from + 1, kPage);
            textBytes(a, from, page_, n);
            std::fill(page_ + n, page_ + n + kBlock, 0);
            article_ = &a;
            pageStart_ = from;
            pageEnd_ = from + n;
        }
        return page_ + (from - pageStart_);
    }
    static constexpr std::uint32_t kPage = 2048;

  private:
    const ArticleRecord* article_ = nullptr;
    std::uint32_t pageStart_ = 0, pageEnd_ = 0;  // the indexes `page_` holds
    std::uint8_t page_[kPage + kBlock]{};
};

// How far the text goes, the window's width and the text attribute.
std::uint64_t keyOf(const ArticleRecord& a) {
    return std::uint64_t{a.lastIndex} | std::uint64_t{a.windowColumns} << 16 |
           std::uint64_t{a.textAttribute} << 24;
}

// Composes the row from `p` into row.cells; returns where the next row starts.
// Out of line: the loop over the rows, which mostly takes rows again, keeps its registers.
[[gnu::noinline]] std::uint32_t compose(const ArticleRecord& a, PageText& pageText, std::uint32_t p,
                                        std::uint16_t* cells) {
    const std::uint32_t last = a.lastIndex;
    const int columns = a.windowColumns;
    const std::uint8_t attribute = a.textAttribute;
    const std::uint16_t blank = makeWord(attribute, kBlank);
    // A row takes at most one byte of text a column and the line feed after them.
    const std::uint32_t available = p <= last ? last - p + 1 : 0;
    const std::uint32_t have = std::min(available, static_cast<std::uint32_t>(columns) + 1);
    static constexpr std::uint8_t kNoText[kBlock] = {};
    const std::uint8_t* text = have > 0 ? pageText.at(a, p, have) : kNoText;
    std::uint32_t used = 0;
    int column = 0;
    bool lineEnded = false;
    while (column < columns) {
        if (used == have) {  // past the last byte
            lineEnded = true;
            break;
        }
        // Plain text up to the next tab or line feed, as far as the row and the text go.
        const std::uint32_t room =
            std::min(static_cast<std::uint32_t>(columns - column), have - used);
        const std::uint8_t* from = text + used;
        std::uint32_t plain = room;
        if (const void* end = std::memchr(from, kLineFeed, plain)) {
            plain = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - from);
        }
        if (const void* end = std::memchr(from, kTab, plain)) {
            plain = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - from);
        }
        widenInBlocks(cells + column, from, plain, attribute);
        column += static_cast<int>(plain);
        used += plain;
        if (plain == room) continue;
        const std::uint8_t b = text[used++];
        if (b == kTab) {
            const int skip = std::min(8 - column % 8, columns - column);
            fillInBlocks(cells + column, static_cast<std::uint32_t>(skip), blank);
            column += skip;
        } else {  // the line feed
            lineEnded = true;
            break;
        }
    }
    // Blanks after the line's end or the text's.
    fillInBlocks(cells + column, static_cast<std::uint32_t>(columns - column), blank);
    p += used;
    if (!lineEnded) {
        // The row is full: the rest of this line is cut off.
        while (p <= last) {
            const std::uint32_t n = std::min<std::uint32_t>(last - p + 1, 256);
            const std::uint8_t* chunk = pageText.at(a, p, n);
            const auto* end = static_cast<const std::uint8_t*>(std::memchr(chunk, kLineFeed, n));
            if (end) {
                p += static_cast<std::uint32_t>(end - chunk) + 1;
                break;
            }
            p += n;
        }
    }
    return p;
}

// A composed row: the text from `start` to `next`.
struct Row {
    std::uint64_t page = 0;  // the last page that showed it
    std::uint32_t start = 0, next = 0;
    std::uint16_t cells[256 + kBlock]{};  // a row of at most 255 and the slack after it
};

// The rows of the page last drawn and of the page being drawn, in slots of which no more than
// those two pages use any at a time. The rows of a page depend on nothing but its text, how far
// the text goes, the window's width and the attribute: where these are the same as for the last
// page, so is each row that starts where one of its rows started.
class KeptRows {
  public:
    void composePage(const ArticleRecord& a, const std::uint16_t** rows) {
        const std::size_t count = a.windowRows;
        if (slots_.size() < 2 * count + 1) {
            slots_.assign(2 * count + 1, Row{});
            drawn_.clear();
            drawnStarts_.clear();
            drawnText_.clear();
        }
        std::swap(shown_, drawn_);
        std::swap(shownStarts_, drawnStarts_);
        std::swap(shownText_, drawnText_);
        shownKey_ = drawnKey_;
        shownFirst_ = drawnFirst_;
        ++page_;
        pageText_.start();
        const std::uint64_t key = keyOf(a);
        const std::uint32_t top = a.topOffset;
        // The last page's rows are taken again only if its text is still the same.
        const std::size_t shown = shownKey_ == key && sameText(a, top) ? shown_.size() : 0;
        drawn_.resize(count);
        drawnStarts_.resize(count);
        // Locals, so that the stores below cannot be taken for changes of these.
        Row* const slots = slots_.data();
        const std::uint32_t* __restrict const shownSlots = shown_.data();
        const std::uint32_t* __restrict const shownStarts = shownStarts_.data();
        std::uint32_t* __restrict const drawnSlots = drawn_.data();
        std::uint32_t* __restrict const drawnStarts = drawnStarts_.data();
        const std::uint64_t page = page_;
        std::uint32_t p = top;
        std::size_t k = 0;  // the first row of the last page that may start at p
        for (std::size_t i = 0; i < count;) {
            // Rows start in ascending order (rows past the text's end all at the same index).
            while (k < shown && shownStarts[k] < p) ++k;
            if (k < shown && shownStarts[k] == p) {
                // A run of the last page's rows, following each other as they did.
                do {
                    const std::uint32_t slot = shownSlots[k++];
                    Row& row = slots[slot];
                    row.page = page;
                    drawnSlots[i] = slot;
                    drawnStarts[i] = p;
                    rows[i++] = row.cells;
                    p = row.next;
                } while (i < count && k < shown && shownStarts[k] == p);
                continue;
            }
            const std::uint32_t slot = freeSlot();
            Row& row = slots[slot];
            row.start = p;
            row.next = compose(a, pageText_, p, row.cells);
            row.page = page;
            drawnSlots[i] = slot;
            drawnStarts[i] = p;
            rows[i++] = row.cells;
            p = row.next;
        }
        // What this page showed, for the next one to compare.
        drawnKey_ = key;
        drawnFirst_ = top;
        drawnText_.clear();
        if (p - top <= PageText::kPage) {
            const std::uint8_t* text = pageText_.at(a, top, p - top);
            drawnText_.assign(text, text + (p - top));
        } else {
            drawnKey_ = kNoKey;  // too long to compare
        }
    }
    void forget() {
        slots_.clear();
        shown_.clear();
        drawn_.clear();
        shownStarts_.clear();
        drawnStarts_.clear();
        drawnKey_ = kNoKey;
    }

  private:
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

    // Whether the text the last page showed is still there; reads the text from where the new
    // page starts too when that is before it and close.
    bool sameText(const ArticleRecord& a, std::uint32_t top) {
        const auto n = static_cast<std::uint32_t>(shownText_.size());
        if (n == 0) return true;
        const std::uint32_t end = shownFirst_ + n;
        if (end > a.lastIndex + 1u) return false;
        const std::uint32_t from =
            top < shownFirst_ && end - top <= PageText::kPage ? top : shownFirst_;
        const std::uint8_t* text = pageText_.at(a, from, end - from);
        return std::memcmp(text + (shownFirst_ - from), shownText_.data(), n) == 0;
    }
    // A slot that neither this page nor the last one shows; there are enough for both.
    std::uint32_t freeSlot() {
        while (slots_[cursor_ % slots_.size()].page + 1 >= page_) ++cursor_;
        return static_cast<std::uint32_t>(cursor_++ % slots_.size());
    }

    std::vector<Row> slots_;
    std::vector<std::uint32_t> shown_, drawn_;              // the pages' rows, as slots
    std::vector<std::uint32_t> shownStarts_, drawnStarts_;  // and where they start
    // The pages' keyOf, first text index and text.
    std::uint64_t shownKey_ = kNoKey, drawnKey_ = kNoKey;
    std::uint32_t shownFirst_ = 0, drawnFirst_ = 0;
    std::vector<std::uint8_t> shownText_, drawnText_;
    std::uint64_t page_ = 1;  // the page being drawn; slots start as shown on page 0
    std::size_t cursor_ = 0;
    PageText pageText_;
};

KeptRows keptRows;

}  // namespace

void composePage(const ArticleRecord& article, const std::uint16_t** rows) {
    keptRows.composePage(article, rows);
}

void forgetComposedRows() {
    keptRows.forget();
}

}  // namespace qx2
