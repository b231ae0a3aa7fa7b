/*
 * Turns UTF-8 source text into code-page-437 bytes one character at a time, and throws a
 * SourceError at the first character that cannot be stored. toCp437 and toCp437Line share one
 * loop, convert, and differ in whether it lets tabs and line ends through. The mouse pointer's
 * code range is tested in one place, both for that loop and for the validator's check of the
 * screen images. displayWidth measures converted bytes, one line per call.
 */
#include "text.h"

#include <cstdio>

#include "common/cp437.h"
#include "layout.h"
#include "pointer/arrow_pointer.h"

namespace qx2::contentc {
namespace {

std::string codePoint(char32_t ch) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
    return buffer;
}

std::string shown(char32_t ch) {
    std::string out = "\"";
    cp437::appendUtf8(out, ch);
    return out + "\" (" + codePoint(ch) + ")";
}

// Why a text block cannot hold the glyph of a control code as itself.
const char* reservedPicture(std::uint8_t code) {
    switch (code) {
        case 0x09:
            return "code 09h is the tab";
        case 0x0A:
            return "code 0Ah is the line feed";
        case 0x0D:
            return "code 0Dh is the carriage return";
        case 0x1A:
            return "code 1Ah is the DOS end-of-file mark";
        default:
            return nullptr;
    }
}

Bytes convert(std::string_view text, const Location& start, bool oneLine) {
    Bytes out;
    out.reserve(text.size());
    Location at = start;
    // decodeUtf8 takes the character it reads off the front of `text`, which is what brings the
    // loop to its end.
    while (!text.empty()) {
        const auto ch = cp437::decodeUtf8(text);
        if (!ch) throw SourceError(at, "not valid UTF-8");
        if (*ch == U'\r' || *ch == U'\n') {
            if (oneLine) throw SourceError(at, "a line end inside a one-line value");
            // The CR has already been taken, so dropping an LF behind it makes CR LF one 0Ah and
            // one counted line.
            if (*ch == U'\r' && !text.empty() && text.front() == '\n') text.remove_prefix(1);
            out.push_back(0x0A);
            ++at.line;
            continue;
        }
        if (*ch == U'\t') {
            if (oneLine) throw SourceError(at, "a tab inside a one-line value");
            out.push_back(0x09);
            continue;
        }
        // Tab, CR and LF have been dealt with above; this test would refuse them if it came first.
        if (*ch < 0x20 || *ch == 0x7F) {
            throw SourceError(at, "control character " + codePoint(*ch) + " in the text");
        }
        const auto code = cp437::fromUnicode(*ch);
        if (!code) throw SourceError(at, shown(*ch) + " has no form in code page 437");
        // A picture can have a high code point and still a low code: U+25CB, the white circle, is
        // code 09h, which would read back as a tab. Hence this second test, on the code.
        if (const char* why = reservedPicture(*code); why != nullptr) {
            throw SourceError(at, shown(*ch) + " cannot be stored as itself: " + why);
        }
        if (isPointerCode(*code)) throw SourceError(at, shown(*ch) + " " + pointerCodeReason(*code));
        out.push_back(*code);
    }
    return out;
}

}  // namespace

bool isPointerCode(std::uint8_t code) {
    return code >= kFirstPointerCode && code < kFirstPointerCode + kPointerCodeCount;
}

std::string pointerCodeReason(std::uint8_t code) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "cannot be used: code %02Xh is one of %02Xh to %02Xh, whose glyphs the mouse "
                  "pointer redefines on EGA and VGA",
                  code, kFirstPointerCode, kFirstPointerCode + kPointerCodeCount - 1);
    return buffer;
}

Bytes toCp437(std::string_view utf8, const Location& start) {
    return convert(utf8, start, false);
}

Bytes toCp437Line(std::string_view utf8, const Location& at) {
    return convert(utf8, at, true);
}

std::size_t displayWidth(const std::uint8_t* begin, const std::uint8_t* end) {
    std::size_t column = 0;
    for (const auto* p = begin; p != end; ++p) {
        // A tab moves at least one column: with stops every 8, column 3 goes to 8 and column 8
        // goes to 16.
        column = *p == 0x09 ? (column / kTabWidth + 1) * kTabWidth : column + 1;
    }
    return column;
}

}  // namespace qx2::contentc
