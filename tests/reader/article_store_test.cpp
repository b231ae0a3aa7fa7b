// The catalogue: the records as compiled, their text blocks in memory, the category
// tables, and unscrambling on the first opening only.
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "content/content_data.h"
#include "platform/platform.h"
#include "reader/article_record.h"
#include "reader/reader.h"
#include "reader_harness.h"
#include "program/program.h"

namespace qx2::test {
namespace {

using ArticleStore = ReaderTest;

// The comparison is over raw memory, so it also pins the layout of ArticleRecord: a field moved or
// resized would shift the bytes away from the compiled table.
TEST_F(ArticleStore, RecordsAreTheCompiledBytesInStorageOrder) {
    loadArticles();
    EXPECT_EQ(std::memcmp(articleRecords, content::kArticleRecordBytes, sizeof articleRecords), 0);
    for (const ArticleRecord& a : articleRecords) {
        EXPECT_EQ(a.scrambled, 1);
        EXPECT_EQ(a.topOffset, 0);
        EXPECT_EQ(a.topLine, 1);
        EXPECT_EQ(a.windowRows, 19);
        EXPECT_EQ(a.windowColumns, 76);
        EXPECT_NE(a.title[0], '\0');
    }
}

// The order inside the loop matters: opening an article rewrites its block in place, so the
// scrambled bytes have to be compared before openArticle and the plain ones after it.
TEST_F(ArticleStore, EveryFarReferenceReachesItsBlockAndUnscramblesToPlainText) {
    loadArticles();
    for (int i = 0; i < kArticleCount; ++i) {
        SCOPED_TRACE(i);
        ArticleRecord& a = articleRecords[i];
        const content::TextBlock& block = content::kTextBlocks[i];
        EXPECT_EQ(a.text.offset, 0);
        EXPECT_EQ(a.text.segment, block.segment);
        // lastIndex is the index of the last byte, not a size: a block of 100 bytes has lastIndex
        // 99. The loops below run up to these bounds, so a mismatch ends the test here.
        ASSERT_EQ(a.lastIndex + 1u, block.size);
        for (std::uint32_t j = 0; j < block.size; ++j) {
            ASSERT_EQ(textByte(a, j), block.bytes[j]) << "byte " << j;
        }
        openArticle(&a);
        EXPECT_EQ(a.scrambled, 0);
        unsigned lineFeeds = 0;
        for (std::uint32_t j = 0; j <= a.lastIndex; ++j) {
            const std::uint8_t b = textByte(a, j);
            // Each byte is XORed with the same one-byte key, so applying the key a second time
            // would bring the scrambled text back.
            ASSERT_EQ(b, block.bytes[j] ^ content::kScrambleKey);
            ASSERT_TRUE(b >= 0x20 || b == '\n' || b == '\t' || b == '\r') << "byte " << j;
            lineFeeds += b == '\n';
        }
        // A line feed separates lines rather than ending them, so two line feeds make three lines,
        // even if the last one is empty.
        EXPECT_EQ(a.lineCount, lineFeeds + 1);
    }
}

TEST_F(ArticleStore, BlocksDoNotOverlap) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (const content::TextBlock& block : content::kTextBlocks) {
        // A segment counts units of 16 bytes, so segment 0x3000 starts at address 0x30000.
        // Comparing linear addresses lets blocks in different segments be checked against each
        // other.
        const std::uint32_t start = block.segment * 16u;
        // Spans are half open: a block may start exactly where another ends, but may not share a
        // byte with it.
        for (const auto& [s, e] : spans) EXPECT_TRUE(start >= e || start + block.size <= s);
        spans.insert({start, start + block.size});
        EXPECT_LE(start + block.size, content::kFirstFreeSegment * 16u);
    }
}

TEST_F(ArticleStore, TheHeapBeginsAboveTheTextBlocks) {
    EXPECT_GE(content::kTextBlocks[0].segment, Machine::kFirstProgramSegment);
    loadArticles();
    // This has to be the first allocation after loading, since only then does its segment show
    // where the heap begins.
    const FarPtr first = platform::heapAllocate(725);
    EXPECT_EQ(first.segment, content::kFirstFreeSegment);
    // Filling all the heap there is leaves every block as it was placed.
    const std::vector<std::uint8_t> filler(64'000, 0xEE);
    // The large size takes most of the heap and the 16-byte size then uses up what is left. Each
    // inner loop ends when heapAllocate returns a null pointer.
    for (const std::size_t size : {std::size_t{64'000}, std::size_t{16}}) {
        for (FarPtr block; !(block = platform::heapAllocate(size)).isNull();) {
            platform::copyToMemory(block, filler.data(), size);
        }
    }
    for (int i = 0; i < kArticleCount; ++i) {
        const content::TextBlock& block = content::kTextBlocks[i];
        for (std::uint32_t j = 0; j < block.size; ++j) {
            // No article has been opened here, so the blocks must still hold their scrambled
            // bytes.
            ASSERT_EQ(textByte(articleRecords[i], j), block.bytes[j]) << "block " << i;
        }
    }
}

TEST_F(ArticleStore, CategoryTablesCoverEveryRecordOnce) {
    // Item 4 of the first category has no record. The items after it therefore sit one record
    // lower than their own number, as item 5 with record 4 shows below.
    EXPECT_EQ(categoryEntry(0, 4), nullptr);
    std::set<const ArticleRecord*> seen;
    // The lengths add up to 28 items; less the one without a record, that leaves the 27 distinct
    // records expected below.
    const int lengths[] = {6, 9, 3, 10};
    for (int category = 0; category < 4; ++category) {
        for (int item = 0; item < lengths[category]; ++item) {
            if (category == 0 && item == 4) continue;
            const ArticleRecord* a = categoryEntry(category, item);
            ASSERT_NE(a, nullptr);
            // insert reports false for a pointer already in the set, so a record listed twice
            // fails here.
            EXPECT_TRUE(seen.insert(a).second);
        }
    }
    EXPECT_EQ(seen.size(), 27u);
    EXPECT_EQ(categoryEntry(0, 5), &articleRecords[4]);
    EXPECT_EQ(categoryEntry(1, 0), &articleRecords[5]);
    EXPECT_EQ(categoryEntry(1, 8), &articleRecords[13]);
    EXPECT_EQ(categoryEntry(2, 2), &articleRecords[16]);
    EXPECT_EQ(categoryEntry(3, 0), &articleRecords[26]);  // the Viruses list runs backwards
    EXPECT_EQ(categoryEntry(3, 9), &articleRecords[17]);
}

TEST_F(ArticleStore, SecondOpeningLeavesTheTextAndShowsLineOneAgain) {
    // Nothing calls loadArticles first: the lookup itself has to place the records and their
    // texts.
    ArticleRecord* a = categoryEntry(1, 0);
    openArticle(a);
    const std::uint8_t first = textByte(*a, 0);
    // The view is moved away from the start so that the second opening has something to put back.
    a->topOffset = 40;
    a->topLine = 7;
    openArticle(a);
    // Had the key been applied again, this byte would have gone back to its scrambled value.
    EXPECT_EQ(textByte(*a, 0), first);
    EXPECT_EQ(a->scrambled, 0);
    EXPECT_EQ(a->topOffset, 0);
    EXPECT_EQ(a->topLine, 1);
}

TEST_F(ArticleStore, ResetReturnsTheRecordsToProgramStart) {
    ArticleRecord* a = categoryEntry(2, 1);
    openArticle(a);
    currentArticle = a;
    // The record now differs from the compiled bytes in more than its scrambled flag, so the
    // comparison after the reset shows that whole records are restored.
    a->lineCount = 3;
    std::strcpy(filenameBuffer, "KEPT.TXT");
    resetProgramState();
    EXPECT_EQ(currentArticle, nullptr);
    EXPECT_EQ(filenameBuffer[0], '\0');
    EXPECT_EQ(std::memcmp(articleRecords, content::kArticleRecordBytes, sizeof articleRecords), 0);
    // The next lookup places the scrambled blocks again.
    const ArticleRecord* again = categoryEntry(2, 1);
    // Item 1 of the third category is record 15, since that category ends with item 2 at record
    // 16. Its text was unscrambled above, so a match with the compiled byte means it was placed
    // anew.
    EXPECT_EQ(textByte(*again, 0), content::kTextBlocks[15].bytes[0]);
}

TEST_F(ArticleStore, TextWithoutLineFeedHasOneLine) {
    setText("no line feed here");
    openArticle(&article);
    // Down, Page Down and End in turn: with a single line none of them may move the view. The text
    // has 17 characters, hence lastIndex 16.
    host.extended(0x50).extended(0x51).extended(0x4F).esc();
    runReader(&article);
    EXPECT_EQ(article.topLine, 1);
    EXPECT_EQ(article.lastIndex, 16);
}

}  // namespace
}  // namespace qx2::test
