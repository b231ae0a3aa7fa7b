/*
 * Converts code page 437 bytes to UTF-8 text or to HTML, and titles to file-name parts. The HTML
 * path lays out tabs itself and passes each converted character through the same escaper that
 * serves whole strings.
 */
#include "frontends/export/export_text.h"

#include "common/cp437.h"

namespace qx2 {

std::string articleToUtf8(const std::vector<std::uint8_t>& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const std::uint8_t byte : text) {
        if (byte == '\n' || byte == '\t' || byte == 0) {
            out.push_back(static_cast<char>(byte));
        } else {
            cp437::appendUtf8(out, cp437::toUnicode(byte));
        }
    }
    return out;
}

std::string articleToHtml(const std::vector<std::uint8_t>& text) {
    std::string out;
    int column = 0;
    for (const std::uint8_t byte : text) {
        if (byte == '\n') {
            out.push_back('\n');
            column = 0;
        } else if (byte == '\t') {
            // At least one blank is written, so a tab at column 3 gives five and one at column 8
            // gives eight.
            do {
                out.push_back(' ');
            } while (++column % 8 != 0);
        } else {
            out += htmlEscaped(cp437::toUtf8(byte));
            // Columns count source bytes, not output length: an ampersand grows to five characters
            // but takes one column.
            ++column;
        }
    }
    return out;
}

std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(ch);
        }
    }
    return out;
}

std::string slugOf(std::string_view title) {
    std::string slug;
    bool dash = false;
    for (const char ch : title) {
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        const bool upper = ch >= 'A' && ch <= 'Z';
        if (letter || upper) {
            // The dash waits for the next letter or digit, so leading and trailing separators
            // leave none.
            if (dash && !slug.empty()) slug.push_back('-');
            slug.push_back(upper ? static_cast<char>(ch - 'A' + 'a') : ch);
            dash = false;
        } else {
            dash = true;
        }
    }
    return slug;
}

}  // namespace qx2
