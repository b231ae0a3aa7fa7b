// The issue's sources as the content compiler reads them: the manifest's menus, the article
// files behind them and the two screen images, all text already in code page 437.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx2::contentc {

// Code-page-437 bytes.
using Bytes = std::vector<std::uint8_t>;

// A place in a source file, for messages.
struct Location {
    std::string file;
    int line = 0;
};

// A bad source: what() reads "FILE:LINE: what is wrong".
class SourceError : public std::runtime_error {
  public:
    SourceError(const Location& where, const std::string& what);
    const Location& where() const { return where_; }
    const std::string& reason() const { return reason_; }

  private:
    Location where_;
    std::string reason_;
};

// What an article file holds besides its menu line: the reader's header and the text.
struct Article {
    std::string file;
    Bytes title;
    Location titleAt;
    Bytes writer;
    Location writerAt;
    Bytes body;
    // The source line on which the body begins.
    Location bodyAt;
};

// One line of a pull-down: an article file, Info's separator, or an `item` line. For an article
// the title, hot letter and description come from the file's header.
struct MenuEntry {
    enum class Kind { Article, Separator, Item };
    Kind kind = Kind::Item;
    // The manifest line that names the entry.
    Location at;
    Bytes title;
    Location titleAt;
    int hot = 0;
    Location hotAt;
    Bytes description;
    Location descriptionAt;
    // For Kind::Article.
    Article article;
};

struct MenuSection {
    std::string name;
    Location at;
    std::vector<MenuEntry> entries;
};

struct ScreenImage {
    Bytes cells;
    // The manifest line that names the image; line 0 while none does.
    Location at;
};

struct Issue {
    std::vector<MenuSection> sections;
    ScreenImage mainScreen;
    ScreenImage readerScreen;
    // The manifest's last line, where a missing section is reported.
    Location end;
};

}  // namespace qx2::contentc
