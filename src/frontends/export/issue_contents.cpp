/*
 * Walks the compiled-in menu tables and copies what they refer to into an IssueContents that owns
 * its strings and bytes. Each menu entry leads to an article record and a text block, while its
 * title and description come from the pull-down item at the same position. Small helpers find the
 * table rows and cut out their text fields.
 */
#include "frontends/export/issue_contents.h"

#include <algorithm>
#include <string_view>

#include "common/cp437.h"
#include "content/content_data.h"

namespace qx2 {
namespace {

namespace c = content;

constexpr std::size_t kPictureMenu = 4;

// A zero-terminated field of `size` bytes, as UTF-8, without the blanks around it.
std::string field(const std::uint8_t* bytes, std::size_t size) {
    // A field that fills all its bytes has no zero; the search then stops at the field's end.
    const std::uint8_t* end = std::find(bytes, bytes + size, 0);
    std::string text;
    for (const std::uint8_t* p = bytes; p != end; ++p) text += cp437::toUtf8(*p);
    const auto first = text.find_first_not_of(' ');
    // An empty or all-blank field ends here, before npos could enter the length calculation below.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string barLabel(std::size_t menu) {
    const std::uint8_t* item = c::kMenuBarBytes + c::kMenuBarSize + menu * c::kMenuBarItemSize;
    return field(item + 3, 30);
}

const std::uint8_t* pullDownItem(std::size_t menu, std::size_t index) {
    // Items of all menus lie in one table; kPullDownItemStart gives the row where a menu's own
    // items begin.
    return c::kPullDownItemBytes + (c::kPullDownItemStart[menu] + index) * c::kPullDownItemSize;
}

std::string itemTitle(const std::uint8_t* item) { return field(item + 1, 30); }
std::string itemDescription(const std::uint8_t* item) { return field(item + 32, 35); }

}  // namespace

IssueContents readIssueContents() {
    IssueContents issue;
    for (std::size_t menu = 0; menu < c::kCategoryCount; ++menu) {
        const std::string label = barLabel(menu);
        issue.articleMenus.push_back(label);
        int number = 0;
        for (std::size_t index = 0; index < c::kCategoryLengths[menu]; ++index) {
            const std::uint8_t recordIndex = c::kCategoryEntries[menu][index];
            // A separator still uses up a pull-down position. For article, separator, article the
            // numbers are 1 and 2, but the items are read at index 0 and 2.
            if (recordIndex == c::kNoArticle) continue;
            const std::uint8_t* record = c::kArticleRecordBytes + recordIndex * c::kArticleRecordSize;
            const c::TextBlock& block = c::kTextBlocks[recordIndex];
            IssueArticle article;
            article.menu = label;
            article.number = ++number;
            article.item = itemTitle(pullDownItem(menu, index));
            article.description = itemDescription(pullDownItem(menu, index));
            article.title = field(record + 33, 25);
            article.writer = field(record + 58, 20);
            article.text.assign(block.bytes, block.bytes + block.size);
            // The stored text is XORed with a one-value key; applying it to the copy gives plain
            // code page 437 and leaves the table as it is.
            for (auto& byte : article.text) byte ^= c::kScrambleKey;
            issue.articles.push_back(std::move(article));
        }
    }
    const std::uint8_t* pictureMenu = c::kPullDownBytes + kPictureMenu * c::kPullDownSize;
    for (std::size_t index = 0; index < pictureMenu[2]; ++index) {
        const std::uint8_t* item = pullDownItem(kPictureMenu, index);
        issue.pictures.push_back(
            {static_cast<int>(index) + 1, itemTitle(item), itemDescription(item)});
    }
    issue.mainScreen.assign(c::kMainScreenImage, c::kMainScreenImage + c::kScreenImageSize);
    issue.readerScreen.assign(c::kReaderScreenImage, c::kReaderScreenImage + c::kScreenImageSize);
    return issue;
}

}  // namespace qx2
