#include "vga_art_menu.h"

#include <cstddef>
#include <cstdint>

#include "common/cp437.h"
#include "content/content_data.h"

namespace qx2::pic {

namespace {

// The bar entry whose items are pictures (the program's main loop hands its items to the viewer).
constexpr std::size_t kVgaArtMenu = 4;
constexpr std::size_t kItemCountField = 2;    // in a PullDown
constexpr std::size_t kItemTitleOffset = 1;   // in a PullDownItem
constexpr std::size_t kItemTitleLength = 30;  // zero-terminated

}  // namespace

std::vector<std::string> vgaArtMenuItems() {
  using namespace qx2::content;
  const std::size_t count = kPullDownBytes[kVgaArtMenu * kPullDownSize + kItemCountField];
  const std::size_t first = kPullDownItemStart[kVgaArtMenu];
  std::vector<std::string> items;
  for (std::size_t i = 0; i < count && first + i < kPullDownItemCount; ++i) {
    const std::uint8_t* title = kPullDownItemBytes + (first + i) * kPullDownItemSize + kItemTitleOffset;
    std::string text;
    for (std::size_t k = 0; k < kItemTitleLength && title[k] != 0; ++k) {
      if (text.empty() && title[k] == ' ') continue;
      text += cp437::toUtf8(title[k]);
    }
    items.push_back(text);
  }
  return items;
}

}  // namespace qx2::pic
