#include "emitter.h"

#include <algorithm>
#include <cstdio>

namespace qx2::contentc {
namespace {

void put16(Bytes& out, std::size_t offset, std::uint32_t value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A zero-terminated, zero-padded string field; the validator has made sure it fits.
void putString(Bytes& out, std::size_t offset, std::size_t field, const Bytes& text) {
    std::copy_n(text.begin(), std::min(text.size(), field - 1),
                out.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes menuBar() {
    Bytes out(10 + kMenuCount * 34, 0);
    const std::uint8_t bar[10] = {kBarRow,     static_cast<std::uint8_t>(kMenuCount),
                                  kNormalAttr, kHighlightAttr,
                                  kHotColour,  kDisabledAttr,
                                  0,           0,
                                  kBarRight,   kNoReopen};
    std::copy(std::begin(bar), std::end(bar), out.begin());
    for (std::size_t i = 0; i < kMenuCount; ++i) {
        const auto base = 10 + i * 34;
        const auto& menu = kMenus[i];
        out[base + 0] = menu.labelHot;
        out[base + 1] = menu.labelColumn;
        out[base + 2] = static_cast<std::uint8_t>(menu.label.size());
        putString(out, base + 3, kLabelField, text(menu.label));
        out[base + 33] = 0;  // enabled
    }
    return out;
}

Bytes pullDowns() {
    Bytes out;
    for (const auto& menu : kMenus) {
        const std::uint8_t record[16] = {
            menu.row,   menu.column, menu.count,    menu.width, kNormalAttr, kHighlightAttr,
            kHotColour, 0,           kDisabledAttr, kFrameAttr, menu.boxed,  kPullDownReserved,
            kDescRow,   kDescColumn, kDescWidth,    kDescAttr};
        out.insert(out.end(), std::begin(record), std::end(record));
    }
    return out;
}

Bytes pullDownItem(const MenuEntry& entry) {
    Bytes out(67, 0);
    if (entry.kind == MenuEntry::Kind::Separator) {
        putString(out, 1, kItemTitleField, Bytes(kSeparatorLength, kSeparatorChar));
        out[31] = 1;
        return out;
    }
    out[0] = static_cast<std::uint8_t>(entry.hot);
    putString(out, 1, kItemTitleField, entry.title);
    putString(out, 32, kDescriptionField, entry.description);
    return out;
}

Bytes articleRecord(const Article& article, std::uint16_t segment, bool last) {
    Bytes out(80, 0);
    put16(out, 0, 0);  // text: offset 0 of the block's own segment
    put16(out, 2, segment);
    out[4] = 3;   // windowTop
    out[5] = 1;   // windowLeft
    out[6] = 19;  // windowRows
    out[7] = static_cast<std::uint8_t>(kWindowColumns);
    out[8] = 0x09;                                                        // textAttribute
    put16(out, 10, static_cast<std::uint32_t>(article.body.size() - 1));  // lastIndex
    const auto lineFeeds = std::count(article.body.begin(), article.body.end(), 0x0A);
    put16(out, 12, static_cast<std::uint32_t>(lineFeeds + 1));  // lineCount
    put16(out, 14, 0);                                          // topOffset
    put16(out, 16, 1);                                          // topLine
    out[18] = 1;                                                // counterRow
    out[19] = 73;                                               // counterColumn
    out[20] = 0x0B;                                             // counterAttribute
    out[21] = 4;                                                // trackTop
    out[22] = 78;                                               // trackColumn
    out[23] = 16;                                               // trackLength
    out[24] = 0;                                                // thumbPosition
    out[25] = last ? 0x19 : 0xCF;  // barAttribute, chosen anew by the reader anyway
    out[26] = 21;                  // downArrowRow
    out[27] = 78;                  // downArrowColumn
    out[28] = 3;                   // upArrowRow
    out[29] = 78;                  // upArrowColumn
    out[30] = 0;
    out[31] = 1;
    out[32] = 1;
    putString(out, 33, kRecordTitleField, article.title);
    putString(out, 58, kRecordAuthorField, article.writer);
    out[78] = 1;  // scrambled
    return out;
}

void appendBytes(std::string& out, const Bytes& bytes, std::size_t perLine = 16) {
    char hex[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % perLine == 0) out += "    ";
        std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
        out += hex;
        out += (i % perLine == perLine - 1 || i + 1 == bytes.size()) ? "\n" : " ";
    }
}

// A file name made safe for a // comment.
std::string commentSafe(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '/' || c == '-' || c == '_';
        out += plain ? c : '?';
    }
    return out;
}

std::string hex16(std::uint16_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    return buffer;
}

}  // namespace

CompiledIssue compile(const Issue& issue) {
    CompiledIssue out;
    out.menuBar = menuBar();
    for (const auto& menu : kMenus) out.altKeys.push_back(menu.altKey);
    out.pullDowns = pullDowns();

    for (std::size_t m = 0; m < kMenuCount; ++m) {
        out.pullDownItemStart[m] = static_cast<std::uint16_t>(out.pullDownItemCount);
        for (const auto& entry : issue.sections[m].entries) {
            const auto item = pullDownItem(entry);
            out.pullDownItems.insert(out.pullDownItems.end(), item.begin(), item.end());
            ++out.pullDownItemCount;
        }
    }

    // Storage order: Info, Articles, Interviews in menu order, then the Viruses from the last
    // menu line to the first.
    std::vector<const Article*> stored;
    for (std::size_t m = 0; m < kArticleMenus; ++m) {
        const auto& entries = issue.sections[m].entries;
        std::vector<const MenuEntry*> lines;
        for (const auto& entry : entries) lines.push_back(&entry);
        if (m == kViruses) std::reverse(lines.begin(), lines.end());
        std::vector<std::uint8_t> indices(entries.size(), kNoArticle);
        for (const auto* entry : lines) {
            if (entry->kind != MenuEntry::Kind::Article) continue;
            indices[static_cast<std::size_t>(entry - entries.data())] =
                static_cast<std::uint8_t>(stored.size());
            stored.push_back(&entry->article);
        }
        out.categories[m] = std::move(indices);
    }

    std::uint32_t segment = kFirstBlockSegment;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto& article = *stored[i];
        CompiledBlock block;
        block.segment = static_cast<std::uint16_t>(segment);
        block.file = article.file;
        block.scrambled = article.body;
        for (auto& byte : block.scrambled) byte ^= kScrambleKey;
        const auto record = articleRecord(article, block.segment, i + 1 == stored.size());
        out.articleRecords.insert(out.articleRecords.end(), record.begin(), record.end());
        segment += static_cast<std::uint32_t>((article.body.size() + 15) / 16);
        out.blocks.push_back(std::move(block));
    }
    out.firstFreeSegment = static_cast<std::uint16_t>(segment);
    out.mainScreen = issue.mainScreen.cells;
    out.readerScreen = issue.readerScreen.cells;
    return out;
}

std::string emitCpp(const CompiledIssue& compiled, const std::string& origin) {
    std::string out;
    out += "// Generated by qx2-contentc from " + commentSafe(origin) +
           ". Do not edit: change the sources\n// and build again.\n\n";
    out += "#include \"content/content_data.h\"\n\nnamespace qx2::content {\n\n";

    char line[160];
    std::snprintf(line, sizeof line, "const std::uint8_t kScrambleKey = 0x%02X;\n\n", kScrambleKey);
    out += line;

    out += "const std::uint8_t kMenuBarBytes[kMenuBarSize + kMenuEntries * kMenuBarItemSize] = {\n";
    appendBytes(out, Bytes(compiled.menuBar.begin(), compiled.menuBar.begin() + 10));
    for (std::size_t i = 0; i < kMenuCount; ++i) {
        out += "    // " + commentSafe(std::string(kMenus[i].name)) + "\n";
        appendBytes(
            out, Bytes(compiled.menuBar.begin() + static_cast<std::ptrdiff_t>(10 + i * 34),
                       compiled.menuBar.begin() + static_cast<std::ptrdiff_t>(10 + (i + 1) * 34)));
    }
    out += "};\n\nconst std::uint8_t kAltKeys[kMenuEntries] = {\n";
    appendBytes(out, compiled.altKeys);
    out += "};\n\nconst std::uint8_t kPullDownBytes[kMenuEntries * kPullDownSize] = {\n";
    appendBytes(out, compiled.pullDowns);

    out += "};\n\nconst std::uint8_t kPullDownItemBytes[] = {\n";
    for (std::size_t i = 0; i < compiled.pullDownItemCount; ++i) {
        const auto first = compiled.pullDownItems.begin() + static_cast<std::ptrdiff_t>(i * 67);
        out += "    // item " + std::to_string(i) + "\n";
        appendBytes(out, Bytes(first, first + 67));
    }
    out += "};\n\nconst std::size_t kPullDownItemCount = " +
           std::to_string(compiled.pullDownItemCount) + ";\n\n";
    out += "const std::uint16_t kPullDownItemStart[kMenuEntries] = {";
    for (std::size_t i = 0; i < kMenuCount; ++i) {
        out += (i ? ", " : "") + std::to_string(compiled.pullDownItemStart[i]);
    }
    out += "};\n\n";

    out += "const std::uint8_t kArticleRecordBytes[kArticleCount * kArticleRecordSize] = {\n";
    for (std::size_t i = 0; i < compiled.blocks.size(); ++i) {
        const auto first = compiled.articleRecords.begin() + static_cast<std::ptrdiff_t>(i * 80);
        out += "    // " + std::to_string(i) + ": " + commentSafe(compiled.blocks[i].file) + "\n";
        appendBytes(out, Bytes(first, first + 80));
    }
    out += "};\n\n";

    out += "namespace {\n\n";
    for (std::size_t i = 0; i < compiled.blocks.size(); ++i) {
        out += "// " + commentSafe(compiled.blocks[i].file) + ", scrambled\n";
        out += "const std::uint8_t kBlock" + std::to_string(i) + "[] = {\n";
        appendBytes(out, compiled.blocks[i].scrambled);
        out += "};\n\n";
    }
    out += "}  // namespace\n\n";
    out += "const TextBlock kTextBlocks[kArticleCount] = {\n";
    for (std::size_t i = 0; i < compiled.blocks.size(); ++i) {
        out += "    {" + hex16(compiled.blocks[i].segment) + ", kBlock" + std::to_string(i) + ", " +
               std::to_string(compiled.blocks[i].scrambled.size()) + "},\n";
    }
    out += "};\n\nconst std::uint16_t kFirstFreeSegment = " + hex16(compiled.firstFreeSegment) +
           ";\n\n";

    out += "const std::uint8_t kCategoryEntries[kCategoryCount][kMaxCategoryEntries] = {\n";
    for (const auto& table : compiled.categories) {
        Bytes padded = table;
        padded.resize(10, kNoArticle);
        out += "    {\n";
        appendBytes(out, padded);
        out += "    },\n";
    }
    out += "};\n\nconst std::uint8_t kCategoryLengths[kCategoryCount] = {";
    for (std::size_t i = 0; i < compiled.categories.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(compiled.categories[i].size());
    }
    out += "};\n\n";

    out += "const std::uint8_t kMainScreenImage[kScreenImageSize] = {\n";
    appendBytes(out, compiled.mainScreen);
    out += "};\n\nconst std::uint8_t kReaderScreenImage[kScreenImageSize] = {\n";
    appendBytes(out, compiled.readerScreen);
    out += "};\n\n}  // namespace qx2::content\n";
    return out;
}

}  // namespace qx2::contentc
