// The fixed shape of the issue: the menu bar, the pull-downs' geometry, the item counts and
// widths, the record values every article shares, and the scramble key. Everything the
// manifest does not say comes from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx2::contentc {

// The key every text block is scrambled with (exclusive-or). Any value but 0 will do; the
// generated content publishes it so the program can unscramble what it reads.
inline constexpr std::uint8_t kScrambleKey = 0xA7;

inline constexpr std::size_t kMenuCount = 6;
inline constexpr std::size_t kExitMenu = 5;
inline constexpr std::size_t kArticleMenus = 4;  // Info, Articles, Interviews, Viruses
inline constexpr std::size_t kViruses = 3;

struct MenuShape {
    std::string_view name;     // the manifest's section name
    std::string_view label;    // the bar entry's label
    std::uint8_t labelHot;     // index of the bar label's hot letter
    std::uint8_t labelColumn;  // screen column of the label
    std::uint8_t altKey;       // scan code of the Alt key that opens the menu
    std::uint8_t row;          // PullDown.row
    std::uint8_t column;       // PullDown.column
    std::uint8_t count;        // items in the pull-down
    std::uint8_t width;        // PullDown.width; titles fit in width - 1 cells
    std::uint8_t boxed;        // PullDown.boxed
};

inline constexpr std::array<MenuShape, kMenuCount> kMenus = {{
    {"Info", " Info ", 1, 0, 0x17, 4, 1, 6, 26, 2},
    {"Articles", " Articles ", 1, 7, 0x1E, 4, 8, 9, 27, 2},
    {"Interviews", " Interviews ", 2, 18, 0x31, 4, 19, 3, 24, 2},
    {"Viruses", " Viruses ", 1, 31, 0x2F, 4, 32, 10, 20, 2},
    {"VGA Art", " VGA Art ", 2, 41, 0x22, 4, 42, 7, 27, 2},
    {"Exit", " Exit ", 1, 74, 0x12, 4, 50, 1, 6, 0},
}};

// Info's disabled line: its position and its title.
inline constexpr std::size_t kSeparatorIndex = 4;
inline constexpr std::size_t kSeparatorLength = 24;
inline constexpr std::uint8_t kSeparatorChar = 0xC4;

// MenuBar record values.
inline constexpr std::uint8_t kBarRow = 1;
inline constexpr std::uint8_t kNormalAttr = 0x9F;
inline constexpr std::uint8_t kHighlightAttr = 0x1F;
inline constexpr std::uint8_t kHotColour = 0x0E;
inline constexpr std::uint8_t kDisabledAttr = 0x91;
inline constexpr std::uint8_t kBarRight = 79;
inline constexpr std::uint8_t kNoReopen = 0xFF;

// PullDown values shared by all six.
inline constexpr std::uint8_t kFrameAttr = 0x91;
inline constexpr std::uint8_t kPullDownReserved = 1;
inline constexpr std::uint8_t kDescRow = 23;
inline constexpr std::uint8_t kDescColumn = 21;
inline constexpr std::uint8_t kDescWidth = 35;
inline constexpr std::uint8_t kDescAttr = 0x1F;

// Field sizes of the packed records (each string field holds a terminating zero).
inline constexpr std::size_t kLabelField = 30;
inline constexpr std::size_t kItemTitleField = 30;
inline constexpr std::size_t kDescriptionField = 35;
inline constexpr std::size_t kRecordTitleField = 25;
inline constexpr std::size_t kRecordAuthorField = 20;

// What the reader screen shows of a title and a writer's name.
inline constexpr std::size_t kMaxTitle = 22;
inline constexpr std::size_t kMaxWriter = 14;
inline constexpr std::size_t kMaxDescription = kDescriptionField - 1;

// The reader's text window: a body line wider than this is cut.
inline constexpr std::size_t kWindowColumns = 76;
inline constexpr std::size_t kTabWidth = 8;

// Text blocks are placed paragraph by paragraph in conventional memory from this segment; the
// program's heap takes the memory above the last block, up to the display memory.
inline constexpr std::uint16_t kFirstBlockSegment = 0x1000;
inline constexpr std::uint32_t kMemoryTopSegment = 0xA000;
inline constexpr std::size_t kMaxBlock = 65535;

inline constexpr std::size_t kScreenColumns = 80;
inline constexpr std::size_t kScreenBytes = 4000;

// The reader's line counter has room for three digits.
inline constexpr std::size_t kMaxLines = 999;

}  // namespace qx2::contentc
