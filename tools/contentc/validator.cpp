#include "validator.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/cp437.h"
#include "layout.h"
#include "text.h"

namespace qx2::contentc {
namespace {

// The letter a typed key matches: the program folds case by setting bit 5.
std::uint8_t folded(std::uint8_t ch) {
    return static_cast<std::uint8_t>(ch | 0x20);
}

std::string str(std::size_t n) {
    return std::to_string(n);
}

// Source text back in UTF-8, for messages.
std::string shown(const Bytes& text) {
    std::string out;
    for (const auto code : text) out += cp437::toUtf8(code);
    return out;
}

std::string quoted(const Bytes& text) {
    return "\"" + shown(text) + "\"";
}

std::string place(const Location& at) {
    return at.file + ":" + std::to_string(at.line);
}

class Checker {
  public:
    explicit Checker(std::vector<SourceError>& problems) : problems_(problems) {}

    void fail(const Location& at, const std::string& what) { problems_.emplace_back(at, what); }

    void sections(const Issue& issue) {
        for (std::size_t i = 0; i < issue.sections.size(); ++i) {
            const auto& section = issue.sections[i];
            if (i >= kMenuCount) {
                fail(section.at, "a section after [Exit]: the menu bar has six menus");
            } else if (section.name != kMenus[i].name) {
                fail(section.at, "expected [" + std::string(kMenus[i].name) + "] here, found [" +
                                     section.name + "]");
            } else {
                menu(section, i);
            }
        }
        for (std::size_t i = issue.sections.size(); i < kMenuCount; ++i) {
            fail(issue.end, "no [" + std::string(kMenus[i].name) + "] section");
        }
    }

    void screen(const ScreenImage& image, const char* which, const Location& end) {
        if (image.at.line == 0) {
            fail(end, std::string("no ") + which + " screen in [Screens]");
        } else if (image.cells.size() != kScreenBytes) {
            fail(image.at, std::string("the ") + which + " screen holds " +
                               str(image.cells.size()) + " bytes, not " + str(kScreenBytes) +
                               " (80x25 character and attribute pairs)");
        }
    }

    void memory(const Issue& issue) {
        std::uint32_t paragraphs = 0;
        for (std::size_t m = 0; m < kArticleMenus && m < issue.sections.size(); ++m) {
            for (const auto& entry : issue.sections[m].entries) {
                if (entry.kind == MenuEntry::Kind::Article) {
                    paragraphs += static_cast<std::uint32_t>((entry.article.body.size() + 15) / 16);
                }
            }
        }
        if (kFirstBlockSegment + paragraphs > kMemoryTopSegment) {
            fail(issue.end, "the texts together take " + str(paragraphs * 16ULL) +
                                " bytes, more than the " +
                                str((kMemoryTopSegment - kFirstBlockSegment) * 16ULL) +
                                " bytes of conventional memory they are loaded into");
        }
    }

  private:
    void menu(const MenuSection& section, std::size_t index) {
        const auto& shape = kMenus[index];
        const bool articles = index < kArticleMenus;
        const auto& entries = section.entries;
        if (entries.size() != shape.count) {
            fail(section.at, "[" + section.name + "] needs " + countText(index) + ", found " +
                                 str(entries.size()) + " lines");
        }
        // Where Info's separator stands is told once, and only when the count is right.
        bool separatorTold = entries.size() != shape.count;
        const auto misplaced = [&](const MenuEntry& entry) {
            if (!separatorTold) {
                fail(entry.at, "the separator of [Info] belongs at place " +
                                   str(kSeparatorIndex + 1) + ", between its 4th and 5th page");
            }
            separatorTold = true;
        };
        std::vector<std::pair<std::uint8_t, const MenuEntry*>> hotLetters;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            switch (entry.kind) {
                case MenuEntry::Kind::Separator:
                    if (index != 0) {
                        fail(entry.at, "a separator belongs only in [Info]");
                    } else if (i != kSeparatorIndex) {
                        misplaced(entry);
                    }
                    continue;
                case MenuEntry::Kind::Article:
                    if (!articles) {
                        fail(entry.at,
                             "[" + section.name + "] lists item lines, not article files");
                    }
                    article(entry.article);
                    break;
                case MenuEntry::Kind::Item:
                    if (articles) {
                        fail(entry.at,
                             "[" + section.name + "] lists article files, not item lines");
                    }
                    break;
            }
            if (index == 0 && i == kSeparatorIndex) misplaced(entry);
            const std::size_t maxTitle =
                index == kExitMenu ? kItemTitleField - 1 : std::size_t{shape.width} - 1;
            if (item(entry, maxTitle, section.name)) {
                const auto hot = entry.title[static_cast<std::size_t>(entry.hot)];
                const auto clash =
                    std::find_if(hotLetters.begin(), hotLetters.end(),
                                 [&](const auto& other) { return other.first == folded(hot); });
                if (clash != hotLetters.end()) {
                    fail(entry.hotAt, "hot letter '" + shown(Bytes{hot}) + "' of " +
                                          quoted(entry.title) + " is already taken in [" +
                                          section.name + "] by " + quoted(clash->second->title) +
                                          " (" + place(clash->second->hotAt) + ")");
                }
                hotLetters.emplace_back(folded(hot), &entry);
            }
        }
    }

    static std::string countText(std::size_t index) {
        switch (index) {
            case 0:
                return "5 article files and a separator at place 5";
            case 1:
                return "9 article files";
            case 2:
                return "3 article files";
            case 3:
                return "10 article files";
            case 4:
                return "7 item lines";
            default:
                return "1 item line";
        }
    }

    // Returns whether the hot letter can be compared with the others.
    bool item(const MenuEntry& entry, std::size_t maxTitle, const std::string& menu) {
        const auto& title = entry.title;
        if (title.empty() || title.front() != ' ') {
            fail(entry.titleAt, "the menu title " + quoted(title) + " must begin with a blank");
        }
        if (title.size() > maxTitle) {
            fail(entry.titleAt, "the menu title " + quoted(title) + " is " + str(title.size()) +
                                    " characters wide; [" + menu + "] has room for " +
                                    str(maxTitle) + ", the first blank included");
        }
        if (entry.description.size() > kMaxDescription) {
            fail(entry.descriptionAt, "the description is " + str(entry.description.size()) +
                                          " characters long, more than " + str(kMaxDescription));
        }
        if (entry.hot < 0 || static_cast<std::size_t>(entry.hot) >= title.size()) {
            fail(entry.hotAt, "hot letter " + std::to_string(entry.hot) + " is outside the title " +
                                  quoted(title) + " (0 to " +
                                  std::to_string(static_cast<int>(title.size()) - 1) + ")");
            return false;
        }
        const auto ch = title[static_cast<std::size_t>(entry.hot)];
        if (ch == ' ') {
            fail(entry.hotAt, "hot letter " + std::to_string(entry.hot) + " of " + quoted(title) +
                                  " is a blank");
            return false;
        }
        return true;
    }

    void article(const Article& article) {
        if (article.title.empty()) fail(article.titleAt, "the Title is empty");
        if (article.title.size() > kMaxTitle) {
            fail(article.titleAt, "the Title is " + str(article.title.size()) +
                                      " characters long, more than " + str(kMaxTitle));
        }
        if (article.writer.empty()) fail(article.writerAt, "the Writer is empty");
        if (article.writer.size() > kMaxWriter) {
            fail(article.writerAt, "the Writer is " + str(article.writer.size()) +
                                       " characters long, more than " + str(kMaxWriter));
        }
        const auto& body = article.body;
        if (body.empty()) {
            fail(article.bodyAt, "the article has no text after ---");
            return;
        }
        if (body.size() > kMaxBlock) {
            fail(article.bodyAt, "the text is " + str(body.size()) + " bytes, more than the " +
                                     str(kMaxBlock) + " a block can hold");
            return;
        }
        const auto lineFeeds = static_cast<std::size_t>(std::count(body.begin(), body.end(), 0x0A));
        if (lineFeeds + 1 > 0xFFFF) {
            fail(article.bodyAt, "the text has " + str(lineFeeds + 1) + " lines, more than 65535");
        }
        int line = article.bodyAt.line;
        const auto* start = body.data();
        const auto* const end = body.data() + body.size();
        while (true) {
            const auto* lineEnd = std::find(start, end, std::uint8_t{0x0A});
            const auto width = displayWidth(start, lineEnd);
            if (width > kWindowColumns) {
                fail(Location{article.file, line},
                     "the line is " + str(width) + " columns wide, more than the reader's " +
                         str(kWindowColumns) + " (a tab reaches the next multiple of 8)");
            }
            if (lineEnd == end) break;
            start = lineEnd + 1;
            ++line;
        }
    }

    std::vector<SourceError>& problems_;
};

}  // namespace

std::vector<SourceError> validate(const Issue& issue) {
    std::vector<SourceError> problems;
    Checker check(problems);
    check.sections(issue);
    check.screen(issue.mainScreen, "main", issue.end);
    check.screen(issue.readerScreen, "reader", issue.end);
    check.memory(issue);
    return problems;
}

}  // namespace qx2::contentc
