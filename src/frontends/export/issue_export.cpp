/*
 * Builds the complete export in memory as a map from relative path to file bytes, then writes it
 * out. The issue's contents are read first, then the picture file is checked against them, and
 * file names are derived once so that pages, indexes and links agree. Problems with reading or
 * writing come back as messages, while encoding failures are thrown; exportIssue prints either
 * kind and turns it into an exit status.
 */
#include "frontends/export/issue_export.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "frontends/common/rgb_png.h"
#include "frontends/export/export_files.h"
#include "frontends/export/export_text.h"
#include "frontends/export/issue_contents.h"
#include "frontends/export/screen_art.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

constexpr char kIssueName[] = "The Hollow Lantern #2";
constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kPixelBytes = 320 * 200;
// A picture record is its palette followed directly by its pixels: 768 + 64000 = 64768 bytes.
constexpr std::size_t kRecordBytes = kPaletteBytes + kPixelBytes;
// The 4:3 copies: each picture pixel 5 wide and 6 tall, so that 320x200 fills 1600x1200 with
// every pixel the same size.
constexpr int kWideX = 5, kWideY = 6;

constexpr char kStyle[] =
    "body { background: #0c0c14; color: #e4e4ec; font-family: sans-serif; line-height: 1.5;\n"
    "       max-width: 50em; margin: 2em auto; padding: 0 1em; }\n"
    "a { color: #9cc2ff; }\n"
    "pre { font-family: \"DejaVu Sans Mono\", \"Cascadia Mono\", Consolas, \"Liberation Mono\",\n"
    "      \"Courier New\", monospace; font-size: 1rem; line-height: normal; white-space: pre;\n"
    "      overflow-x: auto; }\n"
    "img { image-rendering: pixelated; max-width: 100%; height: auto; }\n"
    "nav { margin: 1em 0; }\n"
    "li { margin: 0.3em 0; }\n";

// Where one article goes in the export. The pointer refers into the articles of the IssueContents,
// which must outlive the pages and keep that vector unchanged.
struct Page {
    const IssueArticle* article;
    std::string folder;  // "info"
    std::string name;    // "01-editorial", without the extension
};

// Both paths are relative to the export's root, so they serve as keys of the file map and as links
// from the index page.
struct PictureFiles {
    std::string exact;  // "pictures/01-lantern-on-the-cliff.png"
    std::string wide;   // the 4:3 copy
};

// Pads to two digits, 7 to "07" and 12 to "12", so that names sorted as text keep their menu order
// up to 99.
std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::vector<Page> pagesOf(const IssueContents& issue) {
    std::vector<Page> pages;
    for (const IssueArticle& article : issue.articles) {
        // The number keeps names apart within a menu even when two titles give the same slug or an
        // empty one.
        pages.push_back({&article, slugOf(article.menu),
                         twoDigits(article.number) + "-" + slugOf(article.title)});
    }
    return pages;
}

std::vector<PictureFiles> pictureFilesOf(const IssueContents& issue) {
    std::vector<PictureFiles> files;
    for (const IssuePicture& picture : issue.pictures) {
        // The result runs parallel to issue.pictures: the same index means the same picture in
        // both, which the index writers and the export loop rely on.
        const std::string stem =
            "pictures/" + twoDigits(picture.number) + "-" + slugOf(picture.item);
        files.push_back({stem + ".png", stem + "-4x3.png"});
    }
    return files;
}

// Opens a page up to and including the body tag; the caller closes it. `root` leads from the page
// back to the export's root: "../" for an article, empty for the index. The title is escaped here,
// so it must be passed in plain.
std::string htmlHead(const std::string& title, const std::string& root) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           htmlEscaped(title) +
           "</title>\n"
           "<link rel=\"stylesheet\" href=\"" +
           root + "style.css\">\n</head>\n<body>\n";
}

// The page of one article, with links to its neighbours in the whole list. Previous and next
// therefore run on across menu borders; the first page has no previous link and the last no next.
std::string articlePage(const std::vector<Page>& pages, std::size_t index) {
    const Page& page = pages[index];
    const IssueArticle& article = *page.article;
    auto link = [&](std::size_t other, const char* rel) {
        const Page& to = pages[other];
        // Pages in one folder link by bare name. Others go up one level first, which is enough
        // because article folders lie directly under the root.
        const std::string href = to.folder == page.folder
                                     ? to.name + ".html"
                                     : "../" + to.folder + "/" + to.name + ".html";
        return std::string(" · <a rel=\"") + rel + "\" href=\"" + href + "\">" +
               (std::string(rel) == "prev" ? "Previous: " : "Next: ") +
               htmlEscaped(to.article->title) + "</a>";
    };
    std::string html = htmlHead(article.title + " · " + kIssueName, "../");
    html += "<nav><a href=\"../index.html\">Contents</a>";
    if (index > 0) html += link(index - 1, "prev");
    if (index + 1 < pages.size()) html += link(index + 1, "next");
    html += " · <a href=\"" + page.name + ".txt\">Plain text</a></nav>\n";
    html += "<main>\n<h1>" + htmlEscaped(article.title) + "</h1>\n";
    html +=
        "<p>" + htmlEscaped(article.menu) + ", writer: " + htmlEscaped(article.writer) + "</p>\n";
    // A line end right after <pre> is dropped by HTML: this one, not the text's first.
    html += "<pre>\n" + articleToHtml(article.text) + "</pre>\n</main>\n</body>\n</html>\n";
    return html;
}

// The start page. Folder and file names go into the links unescaped, since slugs and numbers hold
// only lower-case letters, digits and dashes; titles, descriptions and writers are escaped.
std::string indexPage(const IssueContents& issue, const std::vector<Page>& pages,
                      const std::vector<PictureFiles>& pictures) {
    std::string html = htmlHead(kIssueName, "");
    html += "<header>\n<h1>" + htmlEscaped(kIssueName) + "</h1>\n";
    html +=
        "<p><img src=\"screens/main.png\" width=\"720\" height=\"400\" alt=\"The main screen "
        "of the issue: the menu bar, the lantern and the title.\"></p>\n</header>\n<main>\n";
    // Holds the menu whose list is open, empty before the first. A change of label closes that
    // list and opens the next, so each menu gets one heading only because its articles stand
    // together.
    std::string menu;
    for (const Page& page : pages) {
        const IssueArticle& article = *page.article;
        if (article.menu != menu) {
            if (!menu.empty()) html += "</ul>\n";
            menu = article.menu;
            html += "<h2>" + htmlEscaped(menu) + "</h2>\n<ul>\n";
        }
        html += "<li><a href=\"" + page.folder + "/" + page.name + ".html\">" +
                htmlEscaped(article.title) + "</a>: " + htmlEscaped(article.description) +
                " <small>(" + htmlEscaped(article.writer) + ", <a href=\"" + page.folder + "/" +
                page.name + ".txt\">text</a>)</small></li>\n";
    }
    // The loop closes a list only when another menu follows, so the last one is closed here;
    // without articles there is none to close.
    if (!menu.empty()) html += "</ul>\n";
    html += "<h2>VGA Art</h2>\n<ul>\n";
    for (std::size_t i = 0; i < issue.pictures.size(); ++i) {
        const IssuePicture& picture = issue.pictures[i];
        // The page shows the 4:3 copy at a quarter of its size, 400x300 for 1600x1200, and links
        // to the full one and to the exact 320x200 file.
        html += "<li><p><a href=\"" + pictures[i].wide + "\"><img src=\"" + pictures[i].wide +
                "\" width=\"400\" height=\"300\" alt=\"" + htmlEscaped(picture.item) + ": " +
                htmlEscaped(picture.description) + "\"></a></p>\n<p>" + htmlEscaped(picture.item) +
                ": " + htmlEscaped(picture.description) + " <small>(<a href=\"" +
                pictures[i].exact + "\">320x200 as stored</a>)</small></p></li>\n";
    }
    html += "</ul>\n<h2>The reader's screen</h2>\n";
    html +=
        "<p><img src=\"screens/reader.png\" width=\"720\" height=\"400\" alt=\"The reader's "
        "screen without an article: the header with title, writer and line, the window, the "
        "scroll bar and the keys of the bottom line.\"></p>\n";
    html += "</main>\n</body>\n</html>\n";
    return html;
}

// The same contents as the index page in plain text. Nothing is escaped here, because the strings
// are already UTF-8 and no markup surrounds them.
std::string indexText(const IssueContents& issue, const std::vector<Page>& pages,
                      const std::vector<PictureFiles>& pictures) {
    std::string text = std::string(kIssueName) + "\n";
    std::string menu;
    for (const Page& page : pages) {
        const IssueArticle& article = *page.article;
        if (article.menu != menu) {
            menu = article.menu;
            text += "\n" + menu + "\n";
        }
        text += "  " + page.folder + "/" + page.name + ".txt\n    " + article.title + " (" +
                article.writer + "): " + article.description + "\n";
    }
    text += "\nVGA Art\n";
    for (std::size_t i = 0; i < issue.pictures.size(); ++i) {
        text += "  " + pictures[i].exact + " (4:3: " + pictures[i].wide + ")\n    " +
                issue.pictures[i].item + ": " + issue.pictures[i].description + "\n";
    }
    text +=
        "\nScreens\n  screens/main.png\n    the main screen\n  screens/reader.png\n"
        "    the reader's screen\n";
    return text;
}

// 320x200 pixels widened into the 4:3 copy.
std::vector<std::uint8_t> widened(const std::uint8_t* pixels) {
    // 1600 x 1200 pixels at one byte each, 1,920,000 bytes; the loops below fill exactly that
    // many.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(320 * kWideX) * 200 * kWideY);
    std::size_t k = 0;
    for (int y = 0; y < 200 * kWideY; ++y) {
        // Integer division repeats the source: output rows 0 to 5 come from row 0, row 6 from row
        // 1, and output column 7 from column 1. Palette indexes are copied unchanged, so the
        // stored palette fits the copy too.
        const std::uint8_t* row = pixels + (y / kWideY) * 320;
        for (int x = 0; x < 320 * kWideX; ++x) out[k++] = row[x / kWideX];
    }
    return out;
}

// Loads the whole picture file into `bytes` and checks that it holds at least `count` records.
// Bytes beyond those are accepted and not used.
std::optional<std::string> readPictures(const fs::path& file, std::size_t count,
                                        std::string& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot read the picture file";
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return file.string() + ": cannot read the picture file";
    // Seven pictures need 453,376 bytes. One byte less is refused, and the message then counts six
    // complete ones. Later code steps through the records without checking again.
    if (bytes.size() < count * kRecordBytes) {
        return file.string() + ": holds " + std::to_string(bytes.size() / kRecordBytes) +
               " complete pictures; the VGA Art menu has " + std::to_string(count);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeIssueExport(const fs::path& directory,
                                            const fs::path& pictureFile) {
    const IssueContents issue = readIssueContents();
    std::string pictureBytes;
    // This check comes before any file is made, so a missing or short picture file leaves the
    // directory untouched.
    if (auto error = readPictures(pictureFile, issue.pictures.size(), pictureBytes)) return error;

    // The pages point into `issue`, which stays alive and constant until the function returns.
    const std::vector<Page> pages = pagesOf(issue);
    const std::vector<PictureFiles> pictures = pictureFilesOf(issue);
    // Every file of the export by its path under `directory`, made before anything is written.
    std::map<std::string, std::string> files;
    // An encoder that throws while the map is being filled also leaves the disk as it was. Being a
    // map, it hands the files out in path order.
    files["style.css"] = kStyle;
    files["index.html"] = indexPage(issue, pages, pictures);
    files["index.txt"] = indexText(issue, pages, pictures);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string stem = pages[i].folder + "/" + pages[i].name;
        files[stem + ".txt"] = articleToUtf8(pages[i].article->text);
        files[stem + ".html"] = articlePage(pages, i);
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Record i starts at i * 64768, so the second picture's palette is at 64768 and its pixels
        // at 65536.
        const auto* record =
            reinterpret_cast<const std::uint8_t*>(pictureBytes.data()) + i * kRecordBytes;
        const std::uint8_t* pixels = record + kPaletteBytes;
        // `record` itself is passed as the palette, since its first 768 bytes are the DAC values.
        files[pictures[i].exact] = encodePalettePng(
            320, 200, std::vector<std::uint8_t>(pixels, pixels + kPixelBytes), record);
        files[pictures[i].wide] =
            encodePalettePng(320 * kWideX, 200 * kWideY, widened(pixels), record);
    }
    const auto screenPng = [](const Picture& picture) {
        std::string png = encodeRgbPng(picture);
        // This encoder reports failure with an empty string; throwing keeps an empty PNG out of
        // the export.
        if (png.empty()) throw std::runtime_error("cannot encode a PNG of a screen");
        return png;
    };
    files["screens/main.png"] = screenPng(renderScreenImage(issue.mainScreen));
    files["screens/reader.png"] = screenPng(renderScreenImage(issue.readerScreen));

    for (const auto& [name, bytes] : files) {
        const fs::path path = directory / name;
        std::error_code error;
        // A directory that already exists is not an error, so this can run for every file and a
        // repeated export works.
        fs::create_directories(path.parent_path(), error);
        if (error)
            return path.parent_path().string() + ": cannot make the directory: " + error.message();
        // The first failure ends the export; files written before it stay in place.
        if (auto failure = writeWholeFile(path, bytes)) return failure;
    }
    return std::nullopt;
}

int exportIssue(const HostOptions& options) {
    fs::path pictureFile = "vga.dat";
    std::error_code error;
    // The error_code form gives false instead of throwing when a path cannot be examined, so the
    // search simply moves on.
    if (!fs::exists(pictureFile, error)) {
        for (const std::string& directory : options.dataDirectories) {
            // The first directory that has the file wins, so the order of dataDirectories decides.
            if (fs::exists(fs::path(directory) / "vga.dat", error)) {
                pictureFile = fs::path(directory) / "vga.dat";
                break;
            }
        }
    }
    // If the search found nothing, pictureFile is still the bare name, so this second test covers
    // every way of not finding it.
    if (!fs::exists(pictureFile, error)) {
        std::fprintf(stderr,
                     "qx2: cannot export: no vga.dat here, beside qx2 or in its installed data "
                     "directory; nothing was written\n");
        return 1;
    }
    // Failures arrive in two ways, as a returned message or as an exception from an encoder; both
    // end as one line on stderr and status 1.
    try {
        if (auto failure = writeIssueExport(options.exportDirectory, pictureFile)) {
            std::fprintf(stderr, "qx2: cannot export: %s\n", failure->c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx2: cannot export: %s\n", e.what());
        return 1;
    }
    std::printf("qx2: the issue is in %s (open index.html, or read index.txt)\n",
                options.exportDirectory.c_str());
    return 0;
}

}  // namespace qx2
