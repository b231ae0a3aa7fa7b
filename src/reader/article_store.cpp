// The article catalogue: the 27 ArticleRecords, the four CategoryTables and the scrambled text
// blocks, which are unscrambled in place on each article's first opening.
#include <algorithm>
#include <cstring>

#include "content/content_data.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "reader/article_record.h"
#include "reader/page_rows.h"
#include "reader/reader.h"

namespace qx2 {

static_assert(kArticleCount == static_cast<int>(content::kArticleCount));
static_assert(sizeof(ArticleRecord) == content::kArticleRecordSize);

ArticleRecord articleRecords[kArticleCount];
ArticleRecord* currentArticle = nullptr;

namespace {

// Whether loadArticles has run since the last reset; categoryEntry loads on first use.
bool articlesLoaded = false;

void copyRecordsFromContent() {
    std::memcpy(articleRecords, content::kArticleRecordBytes, sizeof articleRecords);
}

}  // namespace

std::uint8_t textByte(const ArticleRecord& article, std::uint32_t index) {
    return platform::peekByte(article.text.segment,
                              static_cast<std::uint16_t>(article.text.offset + index));
}

void textBytes(const ArticleRecord& article, std::uint32_t index, std::uint8_t* bytes,
               std::size_t count) {
    while (count > 0) {
        // The index runs on within the text's segment: the offset wraps, as textByte's does.
        const auto offset = static_cast<std::uint16_t>(article.text.offset + index);
        const std::size_t run = std::min<std::size_t>(count, 0x10000u - offset);
        platform::copyFromMemory(bytes, FarPtr{offset, article.text.segment}, run);
        bytes += run;
        index += static_cast<std::uint32_t>(run);
        count -= run;
    }
}

void putTextBytes(const ArticleRecord& article, std::uint32_t index, const std::uint8_t* bytes,
                  std::size_t count) {
    while (count > 0) {
        const auto offset = static_cast<std::uint16_t>(article.text.offset + index);
        const std::size_t run = std::min<std::size_t>(count, 0x10000u - offset);
        platform::copyToMemory(FarPtr{offset, article.text.segment}, bytes, run);
        bytes += run;
        index += static_cast<std::uint32_t>(run);
        count -= run;
    }
}

void loadArticles() {
    copyRecordsFromContent();
    for (const content::TextBlock& block : content::kTextBlocks) {
        platform::copyToMemory(FarPtr{0, block.segment}, block.bytes, block.size);
    }
    // The blocks are static storage for the whole run: the heap begins above them.
    platform::setHeapStart(content::kFirstFreeSegment);
    articlesLoaded = true;
}

ArticleRecord* categoryEntry(int category, int item) {
    if (!articlesLoaded) loadArticles();
    if (category < 0 || category >= static_cast<int>(content::kCategoryCount)) return nullptr;
    if (item < 0 || item >= content::kCategoryLengths[category]) return nullptr;
    const std::uint8_t index = content::kCategoryEntries[category][item];
    if (index == content::kNoArticle || index >= kArticleCount) return nullptr;
    return &articleRecords[index];
}

void openArticle(ArticleRecord* article) {
    article->topOffset = 0;
    article->topLine = 1;
    if (article->scrambled != 0) {
        // Unscrambled in place a piece at a time, the index running on within the segment.
        constexpr std::uint32_t kPiece = 1024;
        std::uint8_t piece[kPiece];
        const std::uint32_t length = article->lastIndex + 1u;
        for (std::uint32_t done = 0; done < length; done += kPiece) {
            const std::uint32_t n = std::min(kPiece, length - done);
            textBytes(*article, done, piece, n);
            for (std::uint32_t i = 0; i < n; ++i) piece[i] ^= content::kScrambleKey;
            putTextBytes(*article, done, piece, n);
        }
        article->scrambled = 0;
    }
    mouseInit();
}

void resetReaderState() {
    copyRecordsFromContent();
    articlesLoaded = false;
    currentArticle = nullptr;
    forgetComposedRows();
    lastMouseEvent = MouseEvent{};
    std::memset(filenameBuffer, 0, sizeof filenameBuffer);
}

}  // namespace qx2
