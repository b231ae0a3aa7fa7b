// The compiled-in content, as the content build emits it (content_data.cpp in the build
// tree, generated from content/). Every table is raw bytes in the packed layout of its record;
// the program's modules copy them into their own records at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx2::content {

inline constexpr std::size_t kArticleCount = 27;
inline constexpr std::size_t kArticleRecordSize = 80;
inline constexpr std::size_t kMenuBarSize = 10;
inline constexpr std::size_t kMenuBarItemSize = 34;
inline constexpr std::size_t kMenuEntries = 6;
inline constexpr std::size_t kPullDownSize = 16;
inline constexpr std::size_t kPullDownItemSize = 67;
inline constexpr std::size_t kScreenImageSize = 4000;
inline constexpr std::size_t kCategoryCount = 4;
inline constexpr std::size_t kMaxCategoryEntries = 10;
// Marks a CategoryTable entry that has no article (Info's separator).
inline constexpr std::uint8_t kNoArticle = 0xFF;

// One scrambled text block, loaded at segment:0000 of the virtual PC's conventional memory, as a
// DOS loader would place the program image. The ArticleRecord's `text` far reference names the
// same segment.
struct TextBlock {
    std::uint16_t segment;
    const std::uint8_t* bytes;
    std::uint32_t size;
};

// The one-byte key every block is scrambled with (exclusive-or).
extern const std::uint8_t kScrambleKey;

// MenuBar (10 bytes) followed directly by its six MenuBarItems (34 bytes each).
extern const std::uint8_t kMenuBarBytes[kMenuBarSize + kMenuEntries * kMenuBarItemSize];
extern const std::uint8_t kAltKeys[kMenuEntries];
// Six PullDown descriptors, one per bar entry.
extern const std::uint8_t kPullDownBytes[kMenuEntries * kPullDownSize];
// All PullDownItems of the six pull-downs, one table after the other; table k starts at item
// index kPullDownItemStart[k] and holds PullDown k's `count` items.
extern const std::uint8_t kPullDownItemBytes[];
extern const std::size_t kPullDownItemCount;
extern const std::uint16_t kPullDownItemStart[kMenuEntries];

// The 27 ArticleRecords in storage order (Info, Articles, Interviews, Viruses).
extern const std::uint8_t kArticleRecordBytes[kArticleCount * kArticleRecordSize];
extern const TextBlock kTextBlocks[kArticleCount];
// First paragraph above the text blocks: where the program's heap may begin.
extern const std::uint16_t kFirstFreeSegment;

// The four CategoryTables as record indices (kNoArticle for a separator), and their lengths.
extern const std::uint8_t kCategoryEntries[kCategoryCount][kMaxCategoryEntries];
extern const std::uint8_t kCategoryLengths[kCategoryCount];

extern const std::uint8_t kMainScreenImage[kScreenImageSize];
extern const std::uint8_t kReaderScreenImage[kScreenImageSize];

}  // namespace qx2::content
