// The issue as the program holds it, read back from the compiled-in tables into plain values:
// the menus with their items and descriptions, each article's header and plain text, and the
// two screen images. What an export writes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx2 {

struct IssueArticle {
    std::string menu;         // the menu bar label, trimmed ("Articles")
    int number = 0;           // 1, 2, ... within its menu, separators not counted
    std::string item;         // the pull-down title, trimmed
    std::string description;  // the pull-down description
    std::string title;        // the reader's header
    std::string writer;
    std::vector<std::uint8_t> text;  // code page 437, unscrambled, as the reader shows it
};

struct IssuePicture {
    int number = 0;  // 1-7, the item of the VGA Art menu
    std::string item;
    std::string description;
};

struct IssueContents {
    std::vector<std::string> articleMenus;  // the four article menus' labels, in bar order
    std::vector<IssueArticle> articles;     // in menu order, menu by menu
    std::vector<IssuePicture> pictures;
    std::vector<std::uint8_t> mainScreen;    // 4000 bytes each: character, attribute, ...
    std::vector<std::uint8_t> readerScreen;
};

// Header strings are code page 437 turned into UTF-8.
IssueContents readIssueContents();

}  // namespace qx2
