// The content compiler from strings: a small issue held in memory, the refusals of bad sources
// with their FILE:LINE messages, and the packed tables compiled from a sound issue.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "emitter.h"
#include "layout.h"
#include "parser.h"
#include "validator.h"

namespace qx2::contentc {
namespace {

// Exercises the content compiler at three levels: loading and validating sources, packing them
// into tables, and running the finished program. A Sources object starts as a complete, sound
// issue held in memory; a test spoils or changes one part of it and looks at the outcome.
// problemsOf returns the messages as text, while loadSound passes a good issue on to compile,
// whose bytes are then compared field by field. CompilerProgram writes the same sources to disk
// and checks exit codes, error output and the files left behind. The names below start with ten
// different letters, so hot letters do not clash within a menu.
constexpr const char* kNames[] = {"Amber", "Birch", "Cedar", "Dune", "Elm",
                                  "Fern",  "Gorse", "Heath", "Ivy",  "Juniper"};

std::string articleFile(const std::string& item, const std::string& body) {
    return "Title: The " + item.substr(1) +
           " Piece\n"
           "Writer: Wren\n"
           "Item: \"" +
           item +
           "\"\n"
           "Hot: 1\n"
           "Description: \"About " +
           item.substr(1) +
           "\"\n"
           "---\n" +
           body;
}

// A complete, sound issue: five Info pages, nine articles, three interviews, ten virus reports,
// seven pictures, the Exit item and two blank screens.
struct Sources {
    std::map<std::string, std::string> files;

    Sources() {
        std::string manifest =
            "# a test issue\n"
            "[Screens]\n"
            "main screens/main.bin\n"
            "reader screens/reader.bin\n";
        // Adds a section to the manifest and creates the article files it lists. Each body has a
        // tab and two lines and comes to between 17 and 32 bytes, thus two paragraphs of memory, a
        // figure fillMemory relies on.
        const auto menu = [&](const std::string& name, const std::string& folder, int count) {
            manifest += "[" + name + "]\n";
            for (int i = 0; i < count; ++i) {
                // The separator goes in before the fifth page, which makes it the fifth of Info's
                // six lines.
                if (name == "Info" && i == 4) manifest += "separator\n";
                const auto path = folder + "/" + std::to_string(i + 1) + ".txt";
                manifest += path + "\n";
                files[path] =
                    articleFile(std::string(" ") + kNames[i],
                                folder + " " + std::to_string(i + 1) + "\n\tsecond line\n");
            }
        };
        menu("Info", "info", 5);
        menu("Articles", "articles", 9);
        menu("Interviews", "interviews", 3);
        menu("Viruses", "viruses", 10);
        manifest +=
            "include art/pictures.txt\n[Exit]\nitem \" Leave \" 1 \"         Doing What???\"\n";
        std::string art = "[VGA Art]\n";
        for (int i = 0; i < 7; ++i) {
            art += "item \" " + std::string(kNames[i]) + " at dusk\" 1 \"Picture " +
                   std::to_string(i + 1) + "\"\n";
        }
        files["issue.txt"] = manifest;
        files["art/pictures.txt"] = art;
        // The screens repeat one harmless code for characters and attributes alike; it lies
        // outside D0h to D8h, which the validator refuses.
        files["screens/main.bin"] = std::string(kScreenBytes, '\x07');
        files["screens/reader.bin"] = std::string(kScreenBytes, '\x09');
    }

    // The returned function reads from this object and keeps only a pointer to it, so the Sources
    // must outlive it. An absent path gives nullopt, which the loader turns into its "cannot read"
    // message.
    FileReader reader() const {
        return [this](const std::string& path) -> std::optional<std::string> {
            const auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }

    // Replaces the header line of `field` in an article file.
    void setHeader(const std::string& path, const std::string& field, const std::string& value) {
        auto& text = files.at(path);
        const auto start = text.find(field + ":");
        ASSERT_NE(start, std::string::npos);
        // Only the text up to the line feed is replaced, so the line count, and with it every
        // later line number, stays the same.
        const auto end = text.find('\n', start);
        text.replace(start, end - start, field + ": " + value);
    }

    void setBody(const std::string& path, const std::string& body) {
        auto& text = files.at(path);
        // The 4 skips the mark and its line feed. The file must still have its --- line, as each
        // one built by articleFile does.
        text.replace(text.find("---\n") + 4, std::string::npos, body);
    }

    // Changes the first match only, so the text to find must be long enough to single out its
    // line. A replacement with fewer or more line feeds shifts the lines that follow.
    void replaceIn(const std::string& path, const std::string& from, const std::string& to) {
        auto& text = files.at(path);
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
};

// Every message the compiler gives for the sources, parse errors and problems alike.
std::vector<std::string> problemsOf(const Sources& sources) {
    // The loader throws at the first parse error, which gives exactly one message; a file that
    // parses goes on to the validator, which can return several.
    try {
        const auto issue = loadIssue("issue.txt", sources.reader());
        std::vector<std::string> out;
        for (const auto& problem : validate(issue)) out.push_back(problem.what());
        return out;
    } catch (const SourceError& error) {
        return {error.what()};
    }
}

Issue loadSound(const Sources& sources) {
    auto issue = loadIssue("issue.txt", sources.reader());
    const auto problems = validate(issue);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front().what();
    return issue;
}

// A body of `size` bytes in lines of 75 columns.
std::string filler(std::size_t size) {
    std::string text;
    while (text.size() < size) text += std::string(75, 'x') + "\n";
    // Each full line takes 76 bytes with its line feed. The loop overshoots and this cuts back to
    // the exact size: 65535 bytes are 862 full lines and 23 characters, within both the width
    // limit and the 999 lines.
    text.resize(size);
    return text;
}

// `count` lines of one character; the last ends with a line feed when `finalLineFeed`.
std::string lines(int count, bool finalLineFeed) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "x\n";
    // Overwriting the last line feed keeps the number of lines and the byte count; the last line
    // is then "xx". The count must be at least 1, since back() needs a character.
    if (!finalLineFeed) text.back() = 'x';
    return text;
}

// Memory from segment 1000h to A000h is 36864 paragraphs; the heap needs 4094 of them
// (768, 64000 and the Articles pull-down's 725 bytes, each rounded up). Seven texts of 65535
// bytes take 4096 each and the other nineteen 2 each: the eighth may take 4060 (64960 bytes).
void fillMemory(Sources& sources, std::size_t eighthText) {
    // Articles 1 to 7 each get the largest block allowed.
    for (int i = 1; i <= 7; ++i) sources.setBody("articles/" + std::to_string(i) + ".txt", filler(65535));
    sources.setBody("articles/8.txt", filler(eighthText));
}

std::string screenWithCode(std::size_t row, std::size_t column, char code, char fill) {
    std::string image(kScreenBytes, fill);
    // Two bytes per cell, the character first: row 2, column 77 lands on byte (2 * 80 + 77) * 2 =
    // 474. The fill is used for attributes as well as for the other characters.
    image[(row * 80 + column) * 2] = code;
    return image;
}

// The baseline for the refusals: since the untouched sources give no message, whatever a spoiled
// copy reports comes from the change made to it.
TEST(ContentCompiler, AcceptsASoundIssue) {
    EXPECT_EQ(problemsOf(Sources{}), std::vector<std::string>{});
}

// One way to spoil the sound issue and the message it must bring. The name also becomes the last
// part of the test's name, so it has to be unique and hold letters, digits or underscores only.
struct Refusal {
    const char* name;
    // Receives a fresh copy of the sources for each test and changes it in place.
    std::function<void(Sources&)> spoil;
    // The whole message must begin with where and contain what.
    std::string where;
    std::string what;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, NameTheFileAndLine) {
    Sources sources;
    GetParam().spoil(sources);
    const auto problems = problemsOf(sources);
    // Exactly one message is required, so a fault must not set off follow-on complaints. When the
    // list is neither empty nor of size 1 it has a second entry, which makes problems[1] valid in
    // the failure text.
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "no problem found" : problems[1]);
    EXPECT_EQ(problems[0].rfind(GetParam().where + ": ", 0), 0u) << problems[0];
    EXPECT_NE(problems[0].find(GetParam().what), std::string::npos) << problems[0];
}

// One line of 66000 characters, over the 65535 a block can hold. It is also far too wide, yet the
// case that uses it expects the size message alone.
const std::string kLong(66000, 'x');

INSTANTIATE_TEST_SUITE_P(
    BadSources, Refusals,
    ::testing::Values(
        // Characters.
        Refusal{"NoCp437Form",
                [](Sources& s) { s.setBody("info/2.txt", "one\ntwo costs 5 \xE2\x82\xAC\n"); },
                "info/2.txt:8", "\"\xE2\x82\xAC\" (U+20AC) has no form in code page 437"},
        Refusal{"LineCountAfterCrLf",
                [](Sources& s) { s.setBody("info/2.txt", "one\r\ntwo\r\n\xE2\x82\xAC\r\n"); },
                "info/2.txt:9", "U+20AC"},
        Refusal{"TabPicture", [](Sources& s) { s.setBody("articles/1.txt", "a \xE2\x97\x8B b\n"); },
                "articles/1.txt:7", "code 09h is the tab"},
        Refusal{"LineFeedPicture",
                [](Sources& s) { s.setBody("articles/1.txt", "\xE2\x97\x99\n"); },
                "articles/1.txt:7", "code 0Ah is the line feed"},
        Refusal{"CarriageReturnPicture",
                [](Sources& s) { s.setBody("articles/1.txt", "\xE2\x99\xAA\n"); },
                "articles/1.txt:7", "code 0Dh is the carriage return"},
        Refusal{"EndOfFilePicture",
                [](Sources& s) { s.setBody("articles/1.txt", "go \xE2\x86\x92 on\n"); },
                "articles/1.txt:7", "code 1Ah is the DOS end-of-file mark"},
        // Codes 208-216 (D0h-D8h) show pieces of the mouse pointer.
        Refusal{"PointerCodeInText",
                [](Sources& s) { s.setBody("articles/1.txt", "a\n\xE2\x95\xA4 b\n"); },
                "articles/1.txt:8",
                "\"\xE2\x95\xA4\" (U+2564) cannot be used: code D1h is one of D0h to D8h, whose "
                "glyphs the mouse pointer redefines on EGA and VGA"},
        Refusal{"FirstPointerCodeInTitle",
                [](Sources& s) { s.setHeader("info/1.txt", "Title", "Up \xE2\x95\xA8"); },
                "info/1.txt:1", "code D0h is one of D0h to D8h"},
        Refusal{"LastPointerCodeInDescription",
                [](Sources& s) {
                    // This character is D8h, the upper end of the refused range; the title case
                    // above takes D0h, the lower end.
                    s.setHeader("interviews/2.txt", "Description", "\"a \xE2\x95\xAA b\"");
                },
                "interviews/2.txt:5", "code D8h is one of"},
        Refusal{"PointerCodeInItem",
                [](Sources& s) { s.setHeader("viruses/4.txt", "Item", "\" Dune \xE2\x95\x92\""); },
                "viruses/4.txt:3", "code D5h is one of"},
        Refusal{"PointerCodeInItemLine",
                [](Sources& s) {
                    s.replaceIn("art/pictures.txt", "Picture 6", "Picture \xE2\x95\xAB");
                },
                "art/pictures.txt:7", "code D7h is one of"},
        Refusal{"PointerCodeInReaderScreen",
                [](Sources& s) {
                    s.files["screens/reader.bin"] = screenWithCode(2, 77, '\xD1', '\x07');
                },
                "issue.txt:4",
                "the reader screen's character at row 2, column 77 (\"\xE2\x95\xA4\") cannot be "
                "used: code D1h"},
        Refusal{"PointerCodeInMainScreen",
                [](Sources& s) {
                    // The last cell of the screen, so a scan that stopped a row or column early
                    // would miss it.
                    s.files["screens/main.bin"] = screenWithCode(24, 79, '\xD8', '\x07');
                },
                "issue.txt:3", "the main screen's character at row 24, column 79"},
        Refusal{"ControlCharacter", [](Sources& s) { s.setBody("articles/1.txt", "bell\x07\n"); },
                "articles/1.txt:7", "control character U+0007"},
        Refusal{"BadUtf8", [](Sources& s) { s.setBody("articles/1.txt", "ok\nbad \xC3(\n"); },
                "articles/1.txt:8", "not valid UTF-8"},
        Refusal{"NoCp437FormInTitle",
                [](Sources& s) { s.setHeader("info/1.txt", "Title", "Snow \xE2\x9D\x84"); },
                "info/1.txt:1", "U+2744"},
        Refusal{"TabInHeader", [](Sources& s) { s.setHeader("info/1.txt", "Writer", "Wren\tJr"); },
                "info/1.txt:2", "a tab inside a one-line value"},
        // Header fields.
        Refusal{"TitleTooLong",
                [](Sources& s) { s.setHeader("info/1.txt", "Title", std::string(23, 'T')); },
                "info/1.txt:1", "the Title is 23 characters long, more than 22"},
        Refusal{"TitleCountsCp437Characters",
                [](Sources& s) {
                    // The accented letter is two bytes in UTF-8 but one character in code page
                    // 437. The title is 24 bytes and 23 characters, and the message must give the
                    // second figure.
                    s.setHeader("info/1.txt", "Title", "Caf\xC3\xA9" + std::string(19, 'e'));
                },
                "info/1.txt:1", "23 characters"},
        Refusal{"WriterTooLong",
                [](Sources& s) { s.setHeader("viruses/3.txt", "Writer", std::string(15, 'W')); },
                "viruses/3.txt:2", "the Writer is 15 characters long, more than 14"},
        Refusal{"EmptyWriter", [](Sources& s) { s.setHeader("viruses/3.txt", "Writer", ""); },
                "viruses/3.txt:2", "the Writer is empty"},
        Refusal{"ItemWithoutBlank",
                [](Sources& s) { s.setHeader("articles/2.txt", "Item", "\"BBirch\""); },
                "articles/2.txt:3", "must begin with a blank"},
        Refusal{"InfoItemTooWide",
                [](Sources& s) {
                    // The blank and the 'C' count too, so this is 26 wide, one more than fits. The
                    // cases for the other menus go over their own limits by one in the same way.
                    s.setHeader("info/3.txt", "Item", "\" C" + std::string(24, 'c') + "\"");
                },
                "info/3.txt:3", "is 26 characters wide; [Info] has room for 25"},
        Refusal{"ArticlesItemTooWide",
                [](Sources& s) {
                    s.setHeader("articles/3.txt", "Item", "\" C" + std::string(25, 'c') + "\"");
                },
                "articles/3.txt:3", "[Articles] has room for 26"},
        Refusal{"InterviewsItemTooWide",
                [](Sources& s) {
                    s.setHeader("interviews/3.txt", "Item", "\" C" + std::string(22, 'c') + "\"");
                },
                "interviews/3.txt:3", "[Interviews] has room for 23"},
        Refusal{"VirusesItemTooWide",
                [](Sources& s) {
                    s.setHeader("viruses/3.txt", "Item", "\" C" + std::string(18, 'c') + "\"");
                },
                "viruses/3.txt:3", "[Viruses] has room for 19"},
        Refusal{"PictureItemTooWide",
                [](Sources& s) {
                    // " Cedar at dusk" is 14 characters wide, and 13 more make 27 against a limit
                    // of 26.
                    s.replaceIn("art/pictures.txt", " Cedar at dusk",
                                " Cedar at dusk" + std::string(13, '!'));
                },
                "art/pictures.txt:4", "[VGA Art] has room for 26"},
        Refusal{"DescriptionTooLong",
                [](Sources& s) {
                    s.setHeader("interviews/1.txt", "Description",
                                "\"" + std::string(35, 'd') + "\"");
                },
                "interviews/1.txt:5", "the description is 35 characters long, more than 34"},
        Refusal{"ExitDescriptionTooLong",
                [](Sources& s) {
                    // Nine blanks and the 13 characters of the text make 22, so 13 more reach 35,
                    // one over the limit. Leading blanks count.
                    s.replaceIn("issue.txt", "Doing What???",
                                "Doing What???" + std::string(13, '?'));
                },
                "issue.txt:39", "more than 34"},
        // Hot letters.
        Refusal{"HotPastTheEnd", [](Sources& s) { s.setHeader("info/1.txt", "Hot", "6"); },
                "info/1.txt:4", "hot letter 6 is outside the title \" Amber\" (0 to 5)"},
        Refusal{"HotOnLeadingBlank", [](Sources& s) { s.setHeader("info/1.txt", "Hot", "0"); },
                "info/1.txt:4", "hot letter 0 of \" Amber\" is a blank"},
        Refusal{"HotOnInnerBlank",
                [](Sources& s) {
                    // The item is lengthened first because index 6 lies outside " Amber"; in "
                    // Amber Zone" it is the blank between the words, which tests the blank rule
                    // and not the range rule.
                    s.setHeader("info/1.txt", "Item", "\" Amber Zone\"");
                    s.setHeader("info/1.txt", "Hot", "6");
                },
                "info/1.txt:4", "is a blank"},
        Refusal{"HotNegative",
                [](Sources& s) {
                    // A minus sign still parses as a number, so the refusal is for the range and
                    // not for the form of the line. Including the description in the search picks
                    // out the second picture.
                    s.replaceIn("art/pictures.txt", "dusk\" 1 \"Picture 2",
                                "dusk\" -1 \"Picture 2");
                },
                "art/pictures.txt:3", "hot letter -1 is outside"},
        Refusal{"HotOnDigit",
                [](Sources& s) { s.setHeader("info/1.txt", "Item", "\" 1st Amber\""); },
                "info/1.txt:4",
                "hot letter 1 of \" 1st Amber\" is '1', not a letter A to Z (in either case)"},
        Refusal{"HotOnPunctuation",
                [](Sources& s) {
                    // The item now has '[' at index 1, where the hot number still points.
                    s.replaceIn("art/pictures.txt", " Cedar at dusk", " [Cedar] at dusk");
                },
                "art/pictures.txt:4", "is '[', not a letter"},
        Refusal{"HotOnAccentedLetter",
                [](Sources& s) { s.setHeader("articles/5.txt", "Item", "\" \xC3\x89lan\""); },
                "articles/5.txt:4", "is '\xC3\x89', not a letter"},
        Refusal{"HotNotANumber", [](Sources& s) { s.setHeader("info/1.txt", "Hot", "one"); },
                "info/1.txt:4", "Hot must be a number"},
        Refusal{"HotLettersClashAcrossCase",
                [](Sources& s) { s.setHeader("articles/5.txt", "Item", "\" amber light\""); },
                "articles/5.txt:4",
                "hot letter 'a' of \" amber light\" is already taken in [Articles] by \" Amber\" "
                "(articles/1.txt:4)"},
        Refusal{
            "HotLettersClashAmongPictures",
            [](Sources& s) { s.replaceIn("art/pictures.txt", " Gorse at dusk", " birds at dusk"); },
            "art/pictures.txt:8", "already taken in [VGA Art]"},
        // Bodies.
        Refusal{"BlockTooLarge", [](Sources& s) { s.setBody("viruses/10.txt", kLong); },
                "viruses/10.txt:7",
                "the text is 66000 bytes, more than the 65535 a block can hold"},
        Refusal{"TooManyLines",
                [](Sources& s) { s.setBody("articles/2.txt", lines(1000, false)); },
                "articles/2.txt:1006",
                "the text has 1000 lines; the reader's line counter shows 999 at most"},
        Refusal{"TooManyLinesEndingInALineFeed",
                [](Sources& s) { s.setBody("articles/2.txt", lines(1000, true)); },
                "articles/2.txt:1006", "the text has 1000 lines"},
        Refusal{"TextsLeaveTooLittleHeap", [](Sources& s) { fillMemory(s, 64961); },
                "issue.txt:39",
                "the texts take 524336 bytes of memory, from segment 1000h to 9003h, which leaves "
                "65488 bytes below A000h for the heap; the program needs 65504 bytes of heap: the "
                "two picture buffers (768 and 64000 bytes) and the cells saved under the "
                "[Articles] pull-down (725 bytes), each taken in 16-byte paragraphs; that is 16 "
                "bytes too many"},
        Refusal{"TextsPastConventionalMemory",
                [](Sources& s) {
                    // Ten texts of 65535 bytes take 4096 paragraphs each and the other seventeen
                    // take 2 each, 40994 in all. Added to 1000h that gives B022h, beyond A000h,
                    // and the message changes from a shortage of heap to no heap at all.
                    fillMemory(s, 65535);
                    s.setBody("articles/9.txt", filler(65535));
                    s.setBody("interviews/1.txt", filler(65535));
                },
                "issue.txt:39",
                "to B022h, which is past the end of conventional memory at A000h and leaves "
                "nothing for the heap"},
        Refusal{"EmptyBody", [](Sources& s) { s.setBody("viruses/10.txt", ""); },
                "viruses/10.txt:7", "the article has no text after ---"},
        Refusal{"LineTooWide",
                [](Sources& s) {
                    s.setBody("articles/9.txt",
                              "short\n\t\t\t\t\t\t\t" + std::string(21, 'x') + "\n");
                },
                "articles/9.txt:8", "the line is 77 columns wide, more than the reader's 76"},
        // Article file structure.
        Refusal{"MissingField", [](Sources& s) { s.replaceIn("info/5.txt", "Writer: Wren\n", ""); },
                "info/5.txt:5", "the header has no Writer line"},
        Refusal{"NoEndOfHeader", [](Sources& s) { s.replaceIn("info/5.txt", "---\n", "--\n"); },
                "info/5.txt:6", "expected a header line"},
        Refusal{"UnknownField", [](Sources& s) { s.replaceIn("info/5.txt", "Writer:", "Author:"); },
                "info/5.txt:2", "unknown field Author"},
        Refusal{"DuplicateField",
                [](Sources& s) { s.replaceIn("info/5.txt", "Hot: 1\n", "Hot: 1\nHot: 2\n"); },
                "info/5.txt:5", "a second Hot line"},
        Refusal{"UnquotedItem", [](Sources& s) { s.setHeader("info/5.txt", "Item", " Elm"); },
                "info/5.txt:3", "Item must be in double quotes"},
        // The manifest.
        Refusal{"MissingArticleFile", [](Sources& s) { s.files.erase("articles/4.txt"); },
                "issue.txt:16", "cannot read articles/4.txt"},
        Refusal{"MissingInclude", [](Sources& s) { s.files.erase("art/pictures.txt"); },
                "issue.txt:37", "cannot read art/pictures.txt"},
        Refusal{"TooFewArticles",
                [](Sources& s) { s.replaceIn("issue.txt", "articles/9.txt\n", ""); },
                "issue.txt:12", "[Articles] needs 9 article files, found 8 lines"},
        Refusal{"TooManyPictures",
                [](Sources& s) { s.files["art/pictures.txt"] += "item \" Kelp\" 1 \"k\"\n"; },
                "art/pictures.txt:1", "[VGA Art] needs 7 item lines, found 8"},
        Refusal{"InfoWithoutSeparator",
                [](Sources& s) { s.replaceIn("issue.txt", "separator\n", ""); }, "issue.txt:5",
                "[Info] needs 5 article files and a separator at place 5"},
        Refusal{"SeparatorOutsideInfo",
                [](Sources& s) { s.replaceIn("issue.txt", "viruses/4.txt", "separator"); },
                "issue.txt:30", "a separator belongs only in [Info]"},
        Refusal{"SeparatorMisplaced",
                [](Sources& s) {
                    s.replaceIn("issue.txt", "separator\ninfo/5.txt\n", "info/5.txt\n");
                    s.replaceIn("issue.txt", "info/4.txt\n", "separator\ninfo/4.txt\n");
                },
                "issue.txt:9", "the separator of [Info] belongs at place 5"},
        Refusal{"ItemLineAmongArticles",
                [](Sources& s) {
                    // The new line is a well-formed item line, so it is refused for its kind and
                    // not for its syntax.
                    s.replaceIn("issue.txt", "interviews/3.txt", "item \" Cedar\" 1 \"c\"");
                },
                "issue.txt:25", "[Interviews] lists article files, not item lines"},
        Refusal{"ArticleAmongPictures",
                [](Sources& s) {
                    // The reverse of the case before: a file path where only item lines belong.
                    s.replaceIn("art/pictures.txt", "item \" Amber at dusk\" 1 \"Picture 1\"",
                                "../info/1.txt");
                },
                "art/pictures.txt:2", "[VGA Art] lists item lines, not article files"},
        Refusal{"BadItemLine",
                [](Sources& s) {
                    // The hot letter's number becomes a word, which breaks the line's syntax, so
                    // the message quotes the expected form.
                    s.replaceIn("issue.txt", "item \" Leave \" 1", "item \" Leave \" one");
                },
                "issue.txt:39", "expected: item \"title\" hot \"description\""},
        Refusal{"SectionsOutOfOrder",
                [](Sources& s) { s.replaceIn("issue.txt", "[Interviews]", "[Intervews]"); },
                "issue.txt:22", "expected [Interviews] here, found [Intervews]"},
        Refusal{"MissingExit",
                [](Sources& s) {
                    s.replaceIn("issue.txt",
                                "[Exit]\nitem \" Leave \" 1 \"         Doing What???\"\n", "");
                },
                "issue.txt:37", "no [Exit] section"},
        Refusal{"LineBeforeSections",
                [](Sources& s) { s.files["issue.txt"] = "info/1.txt\n" + s.files["issue.txt"]; },
                "issue.txt:1", "a line before the first [section]"},
        Refusal{"ShortScreen", [](Sources& s) { s.files["screens/reader.bin"].pop_back(); },
                "issue.txt:4", "the reader screen holds 3999 bytes, not 4000"},
        Refusal{"MissingScreen", [](Sources& s) { s.files.erase("screens/main.bin"); },
                "issue.txt:3", "cannot read screens/main.bin"},
        Refusal{"NoScreenLine",
                [](Sources& s) { s.replaceIn("issue.txt", "main screens/main.bin\n", ""); },
                "issue.txt:38", "no main screen in [Screens]"}),
    [](const ::testing::TestParamInfo<Refusal>& test) { return std::string(test.param.name); });

// Puts many values exactly on their limits in one issue and expects no message. Together with the
// refusals, which go one step over, it fixes each limit from both sides.
TEST(ContentCompiler, LimitsAreInclusive) {
    Sources sources;
    sources.setHeader("info/1.txt", "Title", std::string(22, 'T'));
    sources.setHeader("info/1.txt", "Writer", std::string(14, 'W'));
    // A blank, an 'A' and 23 more letters are 25 wide, all the room [Info] has.
    sources.setHeader("info/1.txt", "Item", "\" A" + std::string(23, 'a') + "\"");
    sources.setHeader("info/1.txt", "Description", "\"" + std::string(34, 'd') + "\"");
    // Seven tabs and 20 characters end exactly at column 76.
    sources.setBody("info/2.txt", "\t\t\t\t\t\t\t" + std::string(20, 'x') + "\n");
    sources.setBody("info/3.txt", filler(65535));
    // Lines up to the reader's counter, with and without a final line feed.
    sources.setBody("interviews/1.txt", lines(999, true));
    // Both forms count as 999 lines to the validator; the empty line after a final line feed is
    // not held against the text, although the record's stored count includes it.
    sources.setBody("interviews/2.txt", lines(999, false));
    // The codes next to the pointer's: CFh and D9h.
    sources.setBody("interviews/3.txt", "\xE2\x95\xA7\xE2\x94\x98\n");
    // D9h fills the whole screen and CFh stands in its first cell, the two codes on either side of
    // the refused range.
    sources.files["screens/reader.bin"] = screenWithCode(0, 0, '\xCF', '\xD9');
    sources.setHeader("viruses/1.txt", "Item", "\" Zz\"");
    // Index 2 is the last character of " Zz", the highest hot number this title allows.
    sources.setHeader("viruses/1.txt", "Hot", "2");
    EXPECT_EQ(problemsOf(sources), std::vector<std::string>{});
}

TEST(ContentCompiler, TextsMayTakeAllMemoryButTheHeap) {
    Sources sources;
    fillMemory(sources, 64960);
    EXPECT_EQ(problemsOf(sources), std::vector<std::string>{});
    // The heap's 4094 paragraphs are exactly what remains: the first free segment is 9002h. One
    // byte more in the eighth text would take another paragraph, which the refusal with 64961
    // bytes shows.
    EXPECT_EQ(compile(loadSound(sources)).firstFreeSegment, 0xA000 - 4094);
}

TEST(ContentCompiler, ReportsEveryProblemInSourceOrder) {
    Sources sources;
    sources.setHeader("info/1.txt", "Title", std::string(30, 'T'));
    sources.setHeader("viruses/2.txt", "Hot", "40");
    // Neither fault hides the other. They come in the order of the manifest, Info before Viruses,
    // and each has its own file and line.
    const auto problems = problemsOf(sources);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].rfind("info/1.txt:1: ", 0), 0u);
    EXPECT_EQ(problems[1].rfind("viruses/2.txt:4: ", 0), 0u);
}

TEST(ContentCompiler, ConvertsTextToCodePage437) {
    Sources sources;
    sources.setHeader("info/1.txt", "Title", "Caf\xC3\xA9 \xE2\x96\x91");
    // Covers three ways to end a line: CR LF and a lone CR both become one line feed, while the
    // tab stays as it is. The box characters become C9h and CDh.
    sources.setBody("info/1.txt", "a\tb\r\n\xE2\x95\x94\xE2\x95\x90\rend");
    sources.files["info/1.txt"].insert(0, "\xEF\xBB\xBF");  // a byte-order mark opens the file
    const auto issue = loadSound(sources);
    const auto& article = issue.sections[0].entries[0].article;
    EXPECT_EQ(article.title, (Bytes{'C', 'a', 'f', 0x82, ' ', 0xB0}));
    EXPECT_EQ(article.body, (Bytes{'a', 0x09, 'b', 0x0A, 0xC9, 0xCD, 0x0A, 'e', 'n', 'd'}));
}

// Copies part of a table so that whole fields compare in one step. There is no bounds check, so
// the tests first assert the size of a table where it matters.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// The expected form of a fixed-size text field: the text, then zeros up to the end. Comparing the
// full width also proves that no stray bytes follow the text.
Bytes field(const std::string& text, std::size_t size) {
    Bytes out(text.begin(), text.end());
    out.resize(size, 0);
    return out;
}

std::uint16_t word(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

TEST(Compile, PacksTheMenuTables) {
    const auto compiled = compile(loadSound(Sources{}));

    // The bar opens with a 10-byte header, whose second byte is the number of menus; six items of
    // 34 bytes follow.
    EXPECT_EQ(slice(compiled.menuBar, 0, 10),
              (Bytes{1, 6, 0x9F, 0x1F, 0x0E, 0x91, 0, 0, 79, 0xFF}));
    const auto interviews = slice(compiled.menuBar, 10 + 2 * 34, 34);
    // Hot letter index, column and width. The hot letter of " Interviews " is the 'n' at index 2,
    // as Info already has the I; the width of 12 includes both blanks.
    EXPECT_EQ(slice(interviews, 0, 3), (Bytes{2, 18, 12}));
    EXPECT_EQ(slice(interviews, 3, 30), field(" Interviews ", 30));
    EXPECT_EQ(interviews[33], 0);
    const auto exit = slice(compiled.menuBar, 10 + 5 * 34, 34);
    EXPECT_EQ(slice(exit, 0, 3), (Bytes{1, 74, 6}));
    // Keyboard scan codes in menu order, for the keys I, A, N, V, G and E, each matching the hot
    // letter of its menu.
    EXPECT_EQ(compiled.altKeys, (Bytes{0x17, 0x1E, 0x31, 0x2F, 0x22, 0x12}));

    ASSERT_EQ(compiled.pullDowns.size(), 6u * 16);
    // Byte 2 is the item count and byte 3 the width. A width of 27 is what leaves [VGA Art] room
    // for titles of 26 characters.
    EXPECT_EQ(slice(compiled.pullDowns, 4 * 16, 16),
              (Bytes{4, 42, 7, 27, 0x9F, 0x1F, 0x0E, 0, 0x91, 0x91, 2, 1, 23, 21, 35, 0x1F}));
    // Byte 10 is 0 for Exit and 2 for the pictures; the test of the compiled hot letters uses it
    // to tell Exit from the boxes.
    EXPECT_EQ(slice(compiled.pullDowns, 5 * 16, 16),
              (Bytes{4, 50, 1, 6, 0x9F, 0x1F, 0x0E, 0, 0x91, 0x91, 0, 1, 23, 21, 35, 0x1F}));

    EXPECT_EQ(compiled.pullDownItemStart, (std::array<std::uint16_t, 6>{0, 6, 15, 18, 28, 35}));
    ASSERT_EQ(compiled.pullDownItemCount, 36u);
    // An item takes 1 + 30 + 1 + 35 = 67 bytes. The 36 items are 27 articles, seven pictures, the
    // separator and Exit.
    ASSERT_EQ(compiled.pullDownItems.size(), 36u * 67);
    const auto item = [&](std::size_t i) { return slice(compiled.pullDownItems, i * 67, 67); };
    EXPECT_EQ(item(0)[0], 1);
    EXPECT_EQ(slice(item(0), 1, 30), field(" Amber", 30));
    EXPECT_EQ(item(0)[31], 0);
    EXPECT_EQ(slice(item(0), 32, 35), field("About Amber", 35));
    // Info's separator.
    EXPECT_EQ(item(4)[0], 0);
    // The separator is built by the compiler and not read from a source: 24 line characters, the
    // disabled flag set and an empty description. Elm follows it as item 5, although it is the
    // fifth page.
    EXPECT_EQ(slice(item(4), 1, 30), field(std::string(24, '\xC4'), 30));
    EXPECT_EQ(item(4)[31], 1);
    EXPECT_EQ(slice(item(4), 32, 35), Bytes(35, 0));
    EXPECT_EQ(slice(item(5), 1, 30), field(" Elm", 30));
    // Menu 4 starts at item 28, so this is the first picture.
    EXPECT_EQ(slice(item(28), 1, 30), field(" Amber at dusk", 30));
    EXPECT_EQ(item(35)[0], 1);
    EXPECT_EQ(slice(item(35), 1, 30), field(" Leave ", 30));
    EXPECT_EQ(slice(item(35), 32, 35), field("         Doing What???", 35));
}

TEST(Compile, PlacesRecordsAndBlocks) {
    Sources sources;
    // Sizes on either side of a paragraph boundary: 17 bytes need two paragraphs and 16 need one,
    // which puts the next blocks at 1002h and 1003h.
    sources.setBody("info/1.txt", std::string(17, 'a'));  // two paragraphs
    sources.setBody("info/2.txt", std::string(16, 'b'));  // one
    sources.setBody("info/3.txt", "one\ntwo\n\nfour\n");  // ends with a line feed
    const auto issue = loadSound(sources);
    const auto compiled = compile(issue);

    ASSERT_EQ(compiled.blocks.size(), 27u);
    ASSERT_EQ(compiled.articleRecords.size(), 27u * 80);
    EXPECT_EQ(compiled.blocks[0].segment, 0x1000);
    EXPECT_EQ(compiled.blocks[1].segment, 0x1002);
    EXPECT_EQ(compiled.blocks[2].segment, 0x1003);
    for (std::size_t i = 0; i + 1 < compiled.blocks.size(); ++i) {
        // Each block begins at the first paragraph after the one before, so no segment is wasted
        // or shared.
        EXPECT_EQ(compiled.blocks[i + 1].segment,
                  compiled.blocks[i].segment + (compiled.blocks[i].scrambled.size() + 15) / 16);
    }
    EXPECT_EQ(compiled.firstFreeSegment,
              compiled.blocks.back().segment + (compiled.blocks.back().scrambled.size() + 15) / 16);

    // Viruses are stored from the last menu line to the first.
    EXPECT_EQ(compiled.blocks[17].file, "viruses/10.txt");
    EXPECT_EQ(compiled.blocks[26].file, "viruses/1.txt");
    EXPECT_EQ(compiled.blocks[14].file, "interviews/1.txt");
    // Info's fifth menu line has no record, so it carries kNoArticle and the numbers go on behind
    // it.
    EXPECT_EQ(compiled.categories[0], (Bytes{0, 1, 2, 3, kNoArticle, 4}));
    EXPECT_EQ(compiled.categories[1], (Bytes{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(compiled.categories[2], (Bytes{14, 15, 16}));
    // The numbers fall because the blocks are stored in reverse: the first menu line leads to
    // record 26.
    EXPECT_EQ(compiled.categories[3], (Bytes{26, 25, 24, 23, 22, 21, 20, 19, 18, 17}));

    const auto record = [&](std::size_t i) { return slice(compiled.articleRecords, i * 80, 80); };
    for (std::size_t i = 0; i < 27; ++i) {
        SCOPED_TRACE(i);
        const auto r = record(i);
        EXPECT_EQ(word(r, 0), 0);
        EXPECT_EQ(word(r, 2), compiled.blocks[i].segment);
        // The first four bytes agree with the reader screen's text area: top row 3, left column 1,
        // 19 rows and 76 columns.
        EXPECT_EQ(slice(r, 4, 6), (Bytes{3, 1, 19, 76, 0x09, 0}));
        // The stored size is one less than the block's, which lets the validator's limit of 65535
        // bytes fit the word easily.
        EXPECT_EQ(word(r, 10), compiled.blocks[i].scrambled.size() - 1);
        EXPECT_EQ(word(r, 14), 0);
        EXPECT_EQ(word(r, 16), 1);
        EXPECT_EQ(slice(r, 18, 7), (Bytes{1, 73, 0x0B, 4, 78, 16, 0}));
        // This byte differs in the last record only.
        EXPECT_EQ(r[25], i == 26 ? 0x19 : 0xCF);
        EXPECT_EQ(slice(r, 26, 7), (Bytes{21, 78, 3, 78, 0, 1, 1}));
        EXPECT_EQ(r[78], 1);
        EXPECT_EQ(r[79], 0);
    }
    EXPECT_EQ(word(record(0), 12), 1);  // no line feed: one line
    // Four line feeds give 5, because the empty line after the last one is counted.
    EXPECT_EQ(word(record(2), 12), 5);
    EXPECT_EQ(slice(record(14), 33, 25), field("The Amber Piece", 25));
    EXPECT_EQ(slice(record(14), 58, 20), field("Wren", 20));

    EXPECT_NE(kScrambleKey, 0);
    for (std::size_t i = 0; i < 27; ++i) {
        Bytes plain = compiled.blocks[i].scrambled;
        for (auto& byte : plain) byte ^= kScrambleKey;
        const auto& menus = issue.sections;
        // The source is looked up by file name, since the reversed Viruses make block numbers
        // differ from menu order. The pointer leads into issue, which stays alive for the whole
        // test.
        const Article* source = nullptr;
        for (std::size_t m = 0; m < 4; ++m) {
            for (const auto& entry : menus[m].entries) {
                if (entry.kind == MenuEntry::Kind::Article &&
                    entry.article.file == compiled.blocks[i].file) {
                    source = &entry.article;
                }
            }
        }
        ASSERT_NE(source, nullptr);
        // Undoing the XOR must give the body byte for byte, so neither padding nor a terminating
        // zero may be part of the block.
        EXPECT_EQ(plain, source->body) << compiled.blocks[i].file;
    }
}

// Writes the sources into a fresh folder and runs the compiler program on them.
class CompilerProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the folder's, so the tests of this fixture do not share one.
        // Leftovers of an earlier run are removed first, since several tests check that a file is
        // absent.
        dir_ = std::filesystem::temp_directory_path() /
               ("qx2-contentc-test-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes every source under dir_/content, runs the program through the shell and returns its
    // exit code, or -1 if it did not exit normally, for example when a signal ended it. The single
    // quotes keep blanks in paths intact.
    int run(const Sources& sources) {
        for (const auto& [path, text] : sources.files) {
            const auto file = dir_ / "content" / path;
            std::filesystem::create_directories(file.parent_path());
            // The stream is a temporary, so the file is flushed and closed by the end of this
            // statement, before the program reads it.
            std::ofstream(file, std::ios::binary) << text;
        }
        const std::string command = std::string("'") + QX2_CONTENTC_PROGRAM + "' --manifest '" +
                                    (dir_ / "content/issue.txt").string() + "' --out '" +
                                    output().string() + "' 2>'" + (dir_ / "errors").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Returns what the latest run wrote to its error stream; the shell empties the file at the
    // start of each run, so messages do not pile up.
    std::string errors() const {
        std::ifstream in(dir_ / "errors");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path output() const { return dir_ / "content_data.cpp"; }

    std::filesystem::path dir_;
};

TEST_F(CompilerProgram, WritesTheTables) {
    ASSERT_EQ(run(Sources{}), 0) << errors();
    std::ifstream in(output());
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // One declaration is enough to show that the tables were written; their contents are checked
    // through compile.
    EXPECT_NE(text.find("const TextBlock kTextBlocks[kArticleCount]"), std::string::npos);
    // No temporary file may remain beside the finished output.
    EXPECT_FALSE(std::filesystem::exists(output().string() + ".tmp"));
}

TEST_F(CompilerProgram, RefusesBadSourcesAndWritesNothing) {
    Sources sources;
    // Two faults in different files, so the run has to report both before it gives up.
    sources.setHeader("interviews/2.txt", "Writer", std::string(20, 'w'));
    sources.setHeader("viruses/7.txt", "Title", std::string(23, 't'));
    EXPECT_EQ(run(sources), 1);
    const auto base = (dir_ / "content").string() + "/";
    // The whole error output is compared, so nothing else may be printed. The paths are given with
    // the manifest's folder in front, ready to be opened from anywhere.
    EXPECT_EQ(errors(),
              base + "interviews/2.txt:2: the Writer is 20 characters long, more than 14\n" + base +
                  "viruses/7.txt:1: the Title is 23 characters long, more than 22\n");
    EXPECT_FALSE(std::filesystem::exists(output()));
    EXPECT_FALSE(std::filesystem::exists(output().string() + ".tmp"));
}

// Run as root in a mount namespace of its own: the output may be a device, which is written into
// and stays a device (nothing of the machine's /dev is touched).
TEST_F(CompilerProgram, AnOutputDeviceStaysADevice) {
    // An ordinary run comes first because it writes the sources to disk; compileTo then uses the
    // same manifest with other outputs.
    ASSERT_EQ(run(Sources{}), 0) << errors();
    std::filesystem::create_directory(dir_ / "dev");
    // Like run, but the output path is the caller's and the sources are not written again.
    const auto compileTo = [&](const std::string& out) {
        const std::string command = std::string("'") + QX2_CONTENTC_PROGRAM + "' --manifest '" +
                                    (dir_ / "content/issue.txt").string() + "' --out '" + out +
                                    "' 2>'" + (dir_ / "errors").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string report =
        test::withPrivateDevices((dir_ / "dev").string(), [&](const std::string& d) {
            // Faults are gathered as text and returned, so the outcome comes back as one report
            // that is judged after the call.
            std::string problems;
            if (compileTo(d + "/null") != 0) problems += "into null: " + errors();
            // Writing to the full device fails for lack of space. The program must notice it, exit
            // with 1 and pass on the system's message.
            if (compileTo(d + "/full") != 1 ||
                errors().find("No space left on device") == std::string::npos) {
                problems += "into full: " + errors();
            }
            // Checked after both runs, so a device that either of them replaced with a plain file
            // would be reported.
            problems += test::changedDevices(d);
            return problems;
        });
    // Where the private devices cannot be set up, the report says so and the test is skipped, not
    // failed.
    if (test::isSkip(report)) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace qx2::contentc
