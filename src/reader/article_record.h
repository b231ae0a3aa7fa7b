// The ArticleRecord: one article of the issue, in the packed 80-byte layout of the data.
// Its geometry, colours, scroll state and header text are read and written by the reader window
// and the save and print dialogs; its text block lies in conventional memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace qx2 {

struct ArticleRecord {
    FarPtr text;                     // byte 0 of the text block
    std::uint8_t windowTop;          // screen row of the window's first text row
    std::uint8_t windowLeft;         // screen column of the window's first text column
    std::uint8_t windowRows;         // text rows; also the page size
    std::uint8_t windowColumns;      // text columns
    std::uint8_t textAttribute;      // attribute of every cell of the text area
    std::uint8_t reserved9;
    std::uint16_t lastIndex;         // index of the block's last byte
    std::uint16_t lineCount;         // number of the last line (line feeds + 1)
    std::uint16_t topOffset;         // first byte shown in the window's first row
    std::uint16_t topLine;           // number of the line beginning at topOffset
    std::uint8_t counterRow;         // row of the line-number display
    std::uint8_t counterColumn;      // column of the line number's last digit
    std::uint8_t counterAttribute;   // attribute of the digits and the blanks beside them
    std::uint8_t trackTop;           // screen row of thumb position 0
    std::uint8_t trackColumn;        // screen column of the scroll bar
    std::uint8_t trackLength;        // highest thumb position
    std::uint8_t thumbPosition;      // thumb position last drawn
    std::uint8_t barAttribute;       // scroll bar colour, chosen at every screen draw
    std::uint8_t downArrowRow;
    std::uint8_t downArrowColumn;    // also the column a track press is tested against
    std::uint8_t upArrowRow;
    std::uint8_t upArrowColumn;
    std::uint8_t reserved30[3];
    char title[25];                  // zero-terminated
    char author[20];                 // zero-terminated
    std::uint8_t scrambled;          // 1 while the text block is stored scrambled
    std::uint8_t reserved79;
};

// The record is copied byte for byte from the data, so its layout is the data format.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(ArticleRecord) == 80);
static_assert(offsetof(ArticleRecord, text) == 0);
static_assert(offsetof(ArticleRecord, windowTop) == 4);
static_assert(offsetof(ArticleRecord, windowLeft) == 5);
static_assert(offsetof(ArticleRecord, windowRows) == 6);
static_assert(offsetof(ArticleRecord, windowColumns) == 7);
static_assert(offsetof(ArticleRecord, textAttribute) == 8);
static_assert(offsetof(ArticleRecord, lastIndex) == 10);
static_assert(offsetof(ArticleRecord, lineCount) == 12);
static_assert(offsetof(ArticleRecord, topOffset) == 14);
static_assert(offsetof(ArticleRecord, topLine) == 16);
static_assert(offsetof(ArticleRecord, counterRow) == 18);
static_assert(offsetof(ArticleRecord, counterColumn) == 19);
static_assert(offsetof(ArticleRecord, counterAttribute) == 20);
static_assert(offsetof(ArticleRecord, trackTop) == 21);
static_assert(offsetof(ArticleRecord, trackColumn) == 22);
static_assert(offsetof(ArticleRecord, trackLength) == 23);
static_assert(offsetof(ArticleRecord, thumbPosition) == 24);
static_assert(offsetof(ArticleRecord, barAttribute) == 25);
static_assert(offsetof(ArticleRecord, downArrowRow) == 26);
static_assert(offsetof(ArticleRecord, downArrowColumn) == 27);
static_assert(offsetof(ArticleRecord, upArrowRow) == 28);
static_assert(offsetof(ArticleRecord, upArrowColumn) == 29);
static_assert(offsetof(ArticleRecord, title) == 33);
static_assert(offsetof(ArticleRecord, author) == 58);
static_assert(offsetof(ArticleRecord, scrambled) == 78);
static_assert(offsetof(ArticleRecord, reserved79) == 79);

inline constexpr int kArticleCount = 27;

// The records in storage order: Info, Articles, Interviews, Viruses.
extern ArticleRecord articleRecords[kArticleCount];
// The record being read; set when the reader starts, kept after it ends.
extern ArticleRecord* currentArticle;

// Byte `index` of the record's text block, in conventional memory.
std::uint8_t textByte(const ArticleRecord& article, std::uint32_t index);
// `count` bytes of the text from `index` on, as textByte gives them one by one.
void textBytes(const ArticleRecord& article, std::uint32_t index, std::uint8_t* bytes,
               std::size_t count);
// Stores `count` bytes into the text from `index` on, the index running on within the segment.
void putTextBytes(const ArticleRecord& article, std::uint32_t index, const std::uint8_t* bytes,
                  std::size_t count);

}  // namespace qx2
