// Turning a validated issue into the packed tables and the C++ source that defines them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "source.h"

namespace qx2::contentc {

struct CompiledBlock {
    std::uint16_t segment = 0;
    Bytes scrambled;
    // The article file it comes from.
    std::string file;
};

// Everything content_data.h declares, as bytes.
struct CompiledIssue {
    Bytes menuBar;  // MenuBar and its six MenuBarItems
    Bytes altKeys;
    Bytes pullDowns;
    Bytes pullDownItems;
    std::array<std::uint16_t, kMenuCount> pullDownItemStart{};
    std::size_t pullDownItemCount = 0;
    Bytes articleRecords;
    std::vector<CompiledBlock> blocks;
    std::uint16_t firstFreeSegment = 0;
    std::array<Bytes, kArticleMenus> categories;  // record indices, kNoArticle for a separator
    Bytes mainScreen;
    Bytes readerScreen;
};

inline constexpr std::uint8_t kNoArticle = 0xFF;

// The issue must have passed validate().
CompiledIssue compile(const Issue& issue);

// The source of content_data.cpp. `origin` names the manifest in the file's opening comment.
std::string emitCpp(const CompiledIssue& compiled, const std::string& origin);

}  // namespace qx2::contentc
