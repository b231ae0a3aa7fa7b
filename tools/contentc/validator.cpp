/*
 * Checks a parsed issue against the fixed menu tables, the screen size, the reader's limits and
 * the memory the program has, and collects a message for each breach instead of stopping at the
 * first. validate() runs one Checker over the sections, the two screens and the memory sum, in
 * that order, and they all append to the same list. Sections are matched to kMenus by position,
 * and each one that matches goes down through menu() to item() and article(). The SourceError
 * objects serve as records here and are not thrown.
 */
#include "validator.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/cp437.h"
#include "layout.h"
#include "menus/menu_tables.h"
#include "pictures/pictures.h"
#include "text.h"

namespace qx2::contentc {
namespace {

// The letter a typed key matches: the program folds case by setting bit 5.
std::uint8_t folded(std::uint8_t ch) {
    // 'A' (41h) and 'a' (61h) both become 61h, so two hot letters that differ in case alone count
    // as the same key.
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

// The same FILE:LINE form that a SourceError message begins with, for pointing at a second place
// inside a message.
std::string place(const Location& at) {
    return at.file + ":" + std::to_string(at.line);
}

std::string hexSegment(std::uint32_t segment) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04Xh", static_cast<unsigned>(segment));
    return buffer;
}

// Rounds up to whole 16-byte paragraphs: 0 bytes take 0, 1 to 16 take 1, and 17 take 2. The result
// can be added straight to a segment number, since segments are 16 bytes apart.
constexpr std::uint32_t paragraphsOf(std::size_t bytes) {
    return static_cast<std::uint32_t>((bytes + 15) / 16);
}

// The most the program holds on the heap at once, in the paragraphs the allocator hands out:
// the picture viewer's palette and pixel buffers, and the SavedRect of the largest pull-down
// (a pull-down's frame and shadow: one row and column round it and one more of shadow).
struct HeapNeed {
    std::size_t largestRect = 0;
    std::string_view rectMenu;
    std::uint32_t paragraphs = 0;
};

HeapNeed heapNeed() {
    HeapNeed need;
    for (const auto& menu : kMenus) {
        // The corners reach past the entries to take in the frame and the shadow. For a menu with
        // row 2 and count 6 the entries fill rows 2 to 7, the frame lies on 1 and 8, and the
        // shadow reaches row 9, which is row + count + 1.
        const auto bytes =
            savedRectBytes(menu.row - 1, menu.column - 1, menu.row + menu.count + 1,
                           menu.column + menu.width + 1);
        // Among menus of equal size the first is kept; its name is used only in the message of
        // memory().
        if (bytes > need.largestRect) {
            need.largestRect = bytes;
            need.rectMenu = menu.name;
        }
    }
    // Each buffer is rounded up by itself because each is a separate allocation: two of 17 bytes
    // take 4 paragraphs, while 34 bytes in one piece would take 3.
    need.paragraphs = paragraphsOf(kPicturePaletteSize) + paragraphsOf(kPicturePixelCount) +
                      paragraphsOf(need.largestRect);
    return need;
}

// Lines as the reader counts them once it has dropped a final line feed.
std::size_t shownLines(const Bytes& body) {
    // "A" and "A" with a line feed are both one line; "A", line feed, "B" is two. The body must
    // not be empty, as back() is read below; article() returns early for an empty one.
    const auto lineFeeds = static_cast<std::size_t>(std::count(body.begin(), body.end(), 0x0A));
    return body.back() == 0x0A ? lineFeeds : lineFeeds + 1;
}

class Checker {
  public:
    // Keeps a reference to the caller's list, so the list must outlive the Checker.
    explicit Checker(std::vector<SourceError>& problems) : problems_(problems) {}

    void fail(const Location& at, const std::string& what) { problems_.emplace_back(at, what); }

    // Compares by position, so one section left out is reported several times. If the second of
    // six is missing, the four behind it are each out of place and the sixth is reported as
    // absent. A section with the wrong name is not looked into, since the limits that apply depend
    // on its index.
    void sections(const Issue& issue) {
        for (std::size_t i = 0; i < issue.sections.size(); ++i) {
            const auto& section = issue.sections[i];
            // Must be tested first: kMenus has no element for such an index.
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
        } else {
            // Reached only with the full size, so reading cells[cell * 2] stays in range. The even
            // bytes are characters and the odd ones attributes, which may hold any value. With 80
            // columns, cell 85 is reported as row 1, column 5, both counted from 0. Each offending
            // cell gets its own message.
            for (std::size_t cell = 0; cell < kScreenBytes / 2; ++cell) {
                const auto code = image.cells[cell * 2];
                if (!isPointerCode(code)) continue;
                fail(image.at, std::string("the ") + which + " screen's character at row " +
                                   str(cell / kScreenColumns) + ", column " +
                                   str(cell % kScreenColumns) + " (\"" + shown(Bytes{code}) +
                                   "\") " + pointerCodeReason(code));
            }
        }
    }

    // Adds up the article bodies as they will lie in memory and tests whether the heap still fits
    // above them. This runs even when sections() has found faults, so the section count is bounded
    // as well as the menu index.
    void memory(const Issue& issue) {
        std::uint32_t paragraphs = 0;
        for (std::size_t m = 0; m < kArticleMenus && m < issue.sections.size(); ++m) {
            for (const auto& entry : issue.sections[m].entries) {
                if (entry.kind == MenuEntry::Kind::Article) {
                    // Rounded up per text, because each block begins on a segment of its own.
                    paragraphs += paragraphsOf(entry.article.body.size());
                }
            }
        }
        // The heap begins above the last text block and ends below the display memory.
        const auto need = heapNeed();
        const std::uint32_t textsEnd = kFirstBlockSegment + paragraphs;
        // An exact fit is accepted. Past this line the sum exceeds the top, so the unsigned
        // subtraction that gives the bytes too many cannot wrap.
        if (textsEnd + need.paragraphs <= kMemoryTopSegment) return;
        // The texts alone may already reach the top; that case is split off so that
        // kMemoryTopSegment - textsEnd is not computed when it would wrap below zero.
        const std::string left =
            textsEnd >= kMemoryTopSegment
                ? "which is past the end of conventional memory at " +
                      hexSegment(kMemoryTopSegment) + " and leaves nothing for the heap"
                : "which leaves " + str((kMemoryTopSegment - textsEnd) * 16ULL) + " bytes below " +
                      hexSegment(kMemoryTopSegment) + " for the heap";
        fail(issue.end,
             "the texts take " + str(paragraphs * 16ULL) + " bytes of memory, from segment " +
                 hexSegment(kFirstBlockSegment) + " to " + hexSegment(textsEnd) + ", " + left +
                 "; the program needs " + str(need.paragraphs * 16ULL) +
                 " bytes of heap: the two picture buffers (" + str(kPicturePaletteSize) +
                 " and " + str(kPicturePixelCount) + " bytes) and the cells saved under the [" +
                 std::string(need.rectMenu) + "] pull-down (" + str(need.largestRect) +
                 " bytes), each taken in 16-byte paragraphs; that is " +
                 str((textsEnd + need.paragraphs - kMemoryTopSegment) * 16ULL) +
                 " bytes too many");
    }

  private:
    // `index` is the place in kMenus and decides everything that varies here: the number of
    // entries, whether they are articles or items, the title width and whether a separator may
    // occur. sections() has already made sure that it is in range.
    void menu(const MenuSection& section, std::size_t index) {
        const auto& shape = kMenus[index];
        const bool articles = index < kArticleMenus;
        const auto& entries = section.entries;
        // A wrong count does not end the check; the entries that are there are still examined.
        if (entries.size() != shape.count) {
            fail(section.at, "[" + section.name + "] needs " + countText(index) + ", found " +
                                 str(entries.size()) + " lines");
        }
        // Where Info's separator stands is told once, and only when the count is right.
        bool separatorTold = entries.size() != shape.count;
        // Called from two sides: for a separator at the wrong place, and for another entry
        // standing where the separator belongs. One misplaced separator would trigger both, so the
        // flag lets the first call speak and silences the second.
        const auto misplaced = [&](const MenuEntry& entry) {
            if (!separatorTold) {
                fail(entry.at, "the separator of [Info] belongs at place " +
                                   str(kSeparatorIndex + 1) + ", between its 4th and 5th page");
            }
            separatorTold = true;
        };
        // Holds the folded letter and a pointer to its entry. The pointers stay valid because the
        // section is const and its entries are not moved while the list lives.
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
                    // Goes on to the next entry, since a separator has no title or hot letter for
                    // item() to check.
                    continue;
                case MenuEntry::Kind::Article:
                    if (!articles) {
                        fail(entry.at,
                             "[" + section.name + "] lists item lines, not article files");
                    }
                    // The file is checked even in a menu that should list items, so that its own
                    // faults show up in the same run.
                    article(entry.article);
                    break;
                case MenuEntry::Kind::Item:
                    if (articles) {
                        fail(entry.at,
                             "[" + section.name + "] lists article files, not item lines");
                    }
                    break;
            }
            // Only articles and items get this far, so whatever stands at this index of [Info] is
            // in the separator's place.
            if (index == 0 && i == kSeparatorIndex) misplaced(entry);
            // The last menu is bounded by the item's title field and the others by the width of
            // their pull-down, each less one character.
            const std::size_t maxTitle =
                index == kExitMenu ? kItemTitleField - 1 : std::size_t{shape.width} - 1;
            if (item(entry, maxTitle, section.name)) {
                // Indexing is allowed only because item() returned true: the hot letter then lies
                // inside the title and is a letter.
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
                // Added even after a clash. The search finds the earliest holder, so a third entry
                // with the same letter is also reported against the first one.
                hotLetters.emplace_back(folded(hot), &entry);
            }
        }
    }

    // These words are written out apart from kMenus, while the check itself uses shape.count and
    // kSeparatorIndex. A change to either of those needs a change here too.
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
        // The title checks go on after a fault, so one entry can yield several messages; only the
        // hot letter checks return early, as each depends on the one before.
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
        // The sign is tested before the cast, which would turn -1 into a huge index. An empty
        // title fails for any hot letter, so the access below does not read from one.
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
        // A typed key is matched with bit 5 set: only for letters is that a change of case
        // (a digit would also be chosen by a Ctrl key, an accented letter by another one).
        const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        if (!letter) {
            fail(entry.hotAt, "hot letter " + std::to_string(entry.hot) + " of " + quoted(title) +
                                  " is '" + shown(Bytes{ch}) +
                                  "', not a letter A to Z (in either case)");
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
            // Stops here because shownLines() reads the last byte of the body.
            return;
        }
        if (body.size() > kMaxBlock) {
            fail(article.bodyAt, "the text is " + str(body.size()) + " bytes, more than the " +
                                     str(kMaxBlock) + " a block can hold");
            return;
        }
        if (const auto lines = shownLines(body); lines > kMaxLines) {
            fail(Location{article.file, article.bodyAt.line + static_cast<int>(kMaxLines)},
                 "the text has " + str(lines) + " lines; the reader's line counter shows " +
                     str(kMaxLines) + " at most, so this line and those after it are too many");
        }
        // Source lines can be counted from the converted body because toCp437 writes one 0Ah for
        // each line end, whichever form it had.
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
            // Tested after the measuring, so a last line without a line feed is measured too.
            // After a final line feed the last round sees an empty line of width 0.
            if (lineEnd == end) break;
            start = lineEnd + 1;
            ++line;
        }
    }

    std::vector<SourceError>& problems_;
};

}  // namespace

std::vector<SourceError> validate(const Issue& issue) {
    // Declared before the Checker, which refers to it.
    std::vector<SourceError> problems;
    Checker check(problems);
    check.sections(issue);
    check.screen(issue.mainScreen, "main", issue.end);
    check.screen(issue.readerScreen, "reader", issue.end);
    check.memory(issue);
    return problems;
}

}  // namespace qx2::contentc
