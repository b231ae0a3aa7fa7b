/*
 * Reads a manifest and the article and screen files it names into an Issue, stopping at the first
 * syntax error with a SourceError that carries file and line. loadIssue fetches the manifest and
 * parseManifest walks it; parseLines splits a file into lines and parseLine acts on each, calling
 * parseLines again for an include. One Cursor passes through that recursion, so the open section
 * carries across file boundaries. Files are read through the FileReader callback, so parsing
 * itself does not depend on the disk. Counts, lengths and section names are not checked here.
 */
#include "parser.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "text.h"

namespace qx2::contentc {

// what() gives the full message, such as issue.txt:12: reason, while the location and the bare
// reason are also kept apart.
SourceError::SourceError(const Location& where, const std::string& what)
    : std::runtime_error(where.file + ":" + std::to_string(where.line) + ": " + what),
      where_(where),
      reason_(what) {}

namespace {

// The manifest is depth 0, so includes may nest eight deep. The limit also ends a file that
// includes itself.
constexpr int kMaxIncludeDepth = 8;

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // A blank string has no first character to keep, so it returns empty before the length
    // arithmetic below.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::string_view stripBom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// Splits off the next line (without its LF, CR LF or CR) and the text after it.
std::string_view nextLine(std::string_view& text) {
    const auto end = text.find_first_of("\r\n");
    const auto line = text.substr(0, end);
    // The last line may lack a line ending. Emptying the text here is what ends the callers'
    // loops.
    if (end == std::string_view::npos) {
        // Nothing is left after an unterminated line.
        text = {};
    } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
        // CR LF is consumed as one ending; taking only the CR would yield an extra empty line and
        // throw off the reported line numbers.
        text.remove_prefix(end + 2);
    } else {
        text.remove_prefix(end + 1);
    }
    return line;
}

std::optional<int> parseNumber(std::string_view s) {
    int value = 0;
    const auto* end = s.data() + s.size();
    const auto result = std::from_chars(s.data(), end, value);
    // The whole string must be the number: 3x stops before the end and is refused, as are an empty
    // string and a value too large for int. A minus sign is accepted, so range checks are left to
    // others.
    if (s.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

// A value in double quotes: everything between the first and the last quote of `s`, which must
// open and close it.
std::optional<std::string_view> unquote(std::string_view s) {
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    return s.substr(1, s.size() - 2);
}

// Names are resolved against the directory of the file that mentions them, not the working
// directory: texts/a.txt named in content/issue.txt becomes content/texts/a.txt.
std::string joinPath(const std::string& from, std::string_view relative) {
    const auto base = std::filesystem::path(from).parent_path();
    return (base / std::filesystem::path(relative)).lexically_normal().generic_string();
}

struct Cursor {
    Issue& issue;
    const FileReader& read;
    // Points into issue.sections, whose growth can move the elements, so it must be set again
    // after each push_back. Null before the first section and inside Screens.
    MenuSection* section = nullptr;
    bool inScreens = false;
};

// The error is placed at the line that names the file, since the unreadable file has no line of
// its own.
std::string readNamed(const FileReader& read, const std::string& path, const Location& at) {
    auto text = read(path);
    if (!text) throw SourceError(at, "cannot read " + path);
    return std::move(*text);
}

// `item "title" hot "description"`: the quoted parts hold no quote of their own.
MenuEntry parseItemLine(std::string_view rest, const Location& at) {
    const auto fail = [&] {
        return SourceError(at, "expected: item \"title\" hot \"description\"");
    };
    rest = trim(rest);
    if (rest.empty() || rest.front() != '"') throw fail();
    const auto titleEnd = rest.find('"', 1);
    if (titleEnd == std::string_view::npos) throw fail();
    const auto title = rest.substr(1, titleEnd - 1);
    rest = trim(rest.substr(titleEnd + 1));
    const auto numberEnd = rest.find_first_of(" \t");
    const auto hot = parseNumber(rest.substr(0, numberEnd));
    // The missing-blank test must come before the substr below, which would throw out_of_range if
    // given npos.
    if (!hot || numberEnd == std::string_view::npos) throw fail();
    const auto description = unquote(trim(rest.substr(numberEnd)));
    if (!description) throw fail();

    MenuEntry entry;
    entry.kind = MenuEntry::Kind::Item;
    entry.at = entry.titleAt = entry.hotAt = entry.descriptionAt = at;
    entry.title = toCp437Line(title, at);
    entry.hot = *hot;
    entry.description = toCp437Line(*description, at);
    return entry;
}

void parseLines(std::string_view text, const std::string& file, Cursor& cursor, int depth);

// Needs a trimmed, non-empty line, which parseLines ensures; front() and back() rely on it.
void parseLine(std::string_view line, const Location& at, Cursor& cursor, int depth) {
    if (line.front() == '[') {
        if (line.back() != ']') throw SourceError(at, "a section line must end with ]");
        // A lone [ has already failed the closing bracket test, so the line has at least two
        // characters and the subtraction cannot wrap.
        const auto name = trim(line.substr(1, line.size() - 2));
        // Screens is not a menu, so it sets a flag and adds nothing to issue.sections.
        cursor.inScreens = name == "Screens";
        cursor.section = nullptr;
        if (!cursor.inScreens) {
            cursor.issue.sections.push_back(MenuSection{std::string(name), at, {}});
            cursor.section = &cursor.issue.sections.back();
        }
        return;
    }
    const auto space = line.find_first_of(" \t");
    const auto word = line.substr(0, space);
    const auto rest =
        space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));

    // Handled before the section checks, so an include may stand anywhere, even ahead of the first
    // section. A section opened in the included file stays open after it returns.
    if (word == "include") {
        if (rest.empty()) throw SourceError(at, "include needs a file name");
        if (depth >= kMaxIncludeDepth) throw SourceError(at, "includes nested too deeply");
        const auto path = joinPath(at.file, rest);
        parseLines(readNamed(cursor.read, path, at), path, cursor, depth + 1);
        return;
    }
    if (cursor.inScreens) {
        if (word != "main" && word != "reader") {
            throw SourceError(at, "expected: main FILE or reader FILE");
        }
        if (rest.empty()) throw SourceError(at, "a screen line needs a file name");
        auto& screen = word == "main" ? cursor.issue.mainScreen : cursor.issue.readerScreen;
        if (screen.at.line != 0) throw SourceError(at, "a second " + std::string(word) + " screen");
        const auto path = joinPath(at.file, rest);
        const auto bytes = readNamed(cursor.read, path, at);
        // Screen files are taken byte for byte, with no text conversion or BOM removal.
        screen.cells.assign(bytes.begin(), bytes.end());
        screen.at = at;
        return;
    }
    if (cursor.section == nullptr) throw SourceError(at, "a line before the first [section]");

    if (line == "separator") {
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::Separator;
        entry.at = entry.titleAt = entry.hotAt = entry.descriptionAt = at;
        cursor.section->entries.push_back(std::move(entry));
    } else if (word == "item") {
        cursor.section->entries.push_back(parseItemLine(rest, at));
    } else {
        // The whole line is the path, not just its first word, so file names may contain blanks.
        const auto path = joinPath(at.file, line);
        auto entry = parseArticle(readNamed(cursor.read, path, at), path);
        // The entry points at the manifest line, while its title, hot and description locations
        // stay in the article file.
        entry.at = at;
        cursor.section->entries.push_back(std::move(entry));
    }
}

void parseLines(std::string_view text, const std::string& file, Cursor& cursor, int depth) {
    text = stripBom(text);
    int number = 0;
    while (!text.empty()) {
        const auto line = trim(nextLine(text));
        ++number;
        // Blank and # lines are skipped after counting, so later locations stay correct.
        if (line.empty() || line.front() == '#') continue;
        parseLine(line, Location{file, number}, cursor, depth);
    }
    if (depth == 0) cursor.issue.end = Location{file, number == 0 ? 1 : number};
}

}  // namespace

FileReader diskReader() {
    return [](const std::string& path) -> std::optional<std::string> {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
        // Binary mode keeps screen bytes and line endings unchanged on platforms that translate
        // text files.
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Tests the input stream, because inserting an empty file sets the fail bit on the output
        // stream instead; an empty file therefore reads as an empty string.
        if (in.bad()) return std::nullopt;
        return std::move(bytes).str();
    };
}

// Parses header fields in any order up to the --- line, then converts everything after it as the
// body. Unlike in the manifest, # does not start a comment here.
MenuEntry parseArticle(std::string_view text, const std::string& file) {
    text = stripBom(text);
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::Article;
    auto& article = entry.article;
    article.file = file;

    bool haveTitle = false, haveWriter = false, haveItem = false, haveHot = false,
         haveDescription = false;
    int number = 0;
    bool ended = false;
    while (!text.empty()) {
        const auto raw = nextLine(text);
        ++number;
        const Location at{file, number};
        const auto line = trim(raw);
        if (line == "---") {
            ended = true;
            break;
        }
        if (line.empty()) continue;
        // Splits at the first colon only, so Title: Part 1: Start keeps Part 1: Start as its
        // value.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            throw SourceError(at, "expected a header line Field: value, or --- before the text");
        }
        const auto field = trim(line.substr(0, colon));
        const auto value = trim(line.substr(colon + 1));
        const auto once = [&](bool& seen) {
            if (seen) throw SourceError(at, "a second " + std::string(field) + " line");
            seen = true;
        };
        // The quotes let a menu title or description keep leading and trailing blanks that trim
        // would otherwise remove.
        const auto quoted = [&]() {
            const auto inner = unquote(value);
            if (!inner) throw SourceError(at, std::string(field) + " must be in double quotes");
            return toCp437Line(*inner, at);
        };
        if (field == "Title") {
            once(haveTitle);
            article.title = toCp437Line(value, at);
            article.titleAt = at;
        } else if (field == "Writer") {
            once(haveWriter);
            article.writer = toCp437Line(value, at);
            article.writerAt = at;
        } else if (field == "Item") {
            once(haveItem);
            entry.title = quoted();
            entry.titleAt = at;
        } else if (field == "Hot") {
            once(haveHot);
            const auto hot = parseNumber(value);
            if (!hot) throw SourceError(at, "Hot must be a number");
            entry.hot = *hot;
            entry.hotAt = at;
        } else if (field == "Description") {
            once(haveDescription);
            entry.description = quoted();
            entry.descriptionAt = at;
        } else {
            throw SourceError(at, "unknown field " + std::string(field) +
                                      " (Title, Writer, Item, Hot, Description)");
        }
    }
    const Location headerEnd{file, number == 0 ? 1 : number};
    if (!ended) throw SourceError(headerEnd, "no line --- between the header and the text");
    const std::pair<bool, const char*> required[] = {{haveTitle, "Title"},
                                                     {haveWriter, "Writer"},
                                                     {haveItem, "Item"},
                                                     {haveHot, "Hot"},
                                                     {haveDescription, "Description"}};
    for (const auto& [have, name] : required) {
        if (!have) throw SourceError(headerEnd, std::string("the header has no ") + name + " line");
    }
    // nextLine has already moved past ---, so the remaining text is the body and starts on the
    // following line.
    article.bodyAt = Location{file, number + 1};
    article.body = toCp437(text, article.bodyAt);
    return entry;
}

Issue parseManifest(std::string_view text, const std::string& file, const FileReader& read) {
    Issue issue;
    Cursor cursor{issue, read};
    parseLines(text, file, cursor, 0);
    return issue;
}

Issue loadIssue(const std::string& manifest, const FileReader& read) {
    const auto text = read(manifest);
    if (!text) throw SourceError(Location{manifest, 0}, "cannot read the manifest");
    return parseManifest(*text, manifest, read);
}

}  // namespace qx2::contentc
