/*
 * Text output by two routes: BIOS calls for the cursor, strings, window clearing, modes and fonts,
 * and direct writes to text memory for frames, attributes and whole screens. The direct writes
 * take their segment from screenState, so detectDisplay must have run before them. Frame and
 * attribute offsets assume rows of 80 cells, while fillScreen uses the detected size.
 */
#include "console/text.h"

#include <cstring>

#include "console/screen_state.h"
#include "platform/platform.h"

namespace qx2 {
namespace {

void video(Regs& r) { platform::interrupt(0x10, r); }

void teletype(std::uint8_t character) {
    Regs r;
    r.ax = makeWord(0x0E, character);
    r.bx = 0;
    video(r);
}

// Attribute byte of cell (row, column) on the 80-column screen.
std::uint16_t attributeOffset(int row, int column) {
    // Each cell is a character byte followed by its attribute: row 1, column 2 gives (80 + 2) * 2
    // + 1 = 165.
    return static_cast<std::uint16_t>((row * 80 + column) * 2 + 1);
}

// Strings passed to the BIOS live in the program's data; the write-string service reads them
// from memory at ES:BP, so they go through a small transfer area in conventional memory.
constexpr FarPtr kTransferArea{0x0000, 0x0600};

}  // namespace

void setCursor(int row, int column) {
    Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = makeWord(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
    video(r);
}

void teletypeString(const char* text) {
    for (const char* p = text; *p; ++p) {
        const auto ch = static_cast<std::uint8_t>(*p);
        teletype(ch);
        // The BIOS line feed only moves down a row, so a carriage return is added to reach column
        // 0.
        if (ch == 0x0A) teletype(0x0D);
    }
}

// Service 01h only peeks and sets the zero flag when no key waits; service 00h removes the key.
// Peeking first keeps the removal from blocking on an empty buffer.
void flushKeyboard() {
    for (;;) {
        Regs r;
        r.ax = 0x0100;
        platform::interrupt(0x16, r);
        if (r.zero) return;
        r.ax = 0x0000;
        platform::interrupt(0x16, r);
    }
}

void fillAttribute(std::uint8_t attribute, int top, int left, int bottom, int right) {
    // Compared as unsigned, a top of -1 becomes huge and nothing is filled for a bottom of 24.
    if (static_cast<unsigned>(top) > static_cast<unsigned>(bottom)) return;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            platform::pokeByte(screenState.videoSegment, attributeOffset(row, column), attribute);
        }
    }
}

void writeString(const char* text, std::uint8_t attribute) {
    Regs r;
    // Fetches the cursor position, which the write-string service needs in DX.
    r.ax = 0x0300;
    r.bx = 0;
    video(r);
    const std::size_t length = std::strlen(text);
    platform::copyToMemory(kTransferArea, text, length);
    Regs w;
    // Mode 1 takes one attribute for the whole string from BL and leaves the cursor after the
    // text.
    w.ax = 0x1301;
    w.bx = attribute;
    w.cx = static_cast<std::uint16_t>(length);
    w.dx = r.dx;
    w.es = kTransferArea.segment;
    w.bp = kTransferArea.offset;
    video(w);
    // Only a newline at the very end gets a carriage return.
    if (length > 0 && text[length - 1] == '\n') {
        Regs cr;
        cr.ax = 0x0E0D;
        cr.bx = 0;
        video(cr);
    }
}

void setCursorShape(std::uint16_t shape) {
    Regs r;
    r.ax = 0x0100;
    r.cx = shape;
    video(r);
}

void clearWindow(std::uint8_t attribute, int top, int left, int bottom, int right) {
    Regs r;
    // A scroll count of 0 blanks the whole window, with both corners included; the cursor stays
    // where it is.
    r.ax = 0x0600;
    r.bx = makeWord(attribute, 0);
    r.cx = makeWord(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
    r.dx = makeWord(static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
    video(r);
}

void drawFrame(int top, int left, int bottom, int right, std::uint8_t attribute) {
    auto put = [&](int row, int column, std::uint8_t character) {
        const auto offset = static_cast<std::uint16_t>((row * 80 + column) * 2);
        platform::pokeWord(screenState.videoSegment, offset, makeWord(attribute, character));
    };
    // Solid blocks form the corners, and the edges use the half blocks that fill the outer side of
    // their cells. The interior is left untouched.
    put(top, left, 219);
    for (int column = left + 1; column < right; ++column) put(top, column, 223);
    put(top, right, 219);
    put(bottom, left, 219);
    for (int column = left + 1; column < right; ++column) put(bottom, column, 220);
    put(bottom, right, 219);
    for (int row = top + 1; row < bottom; ++row) put(row, left, 221);
    for (int row = top + 1; row < bottom; ++row) put(row, right, 222);
}

// The BIOS repeats the character from the cursor onwards without moving the cursor.
void writeCells(std::uint8_t character, std::uint8_t attribute, int count) {
    Regs r;
    r.ax = makeWord(0x09, character);
    r.bx = attribute;
    r.cx = static_cast<std::uint16_t>(count);
    video(r);
}

// Setting bit 5 turns 'Q' (51h) into 'q' (71h); characters other than letters can change too.
std::uint8_t foldLetter(std::uint8_t character) { return character | 0x20; }

void fillScreen(std::uint16_t cell) {
    // With lastRow 24 and 80 columns this is 2000 cells; before detection the column count is 0
    // and nothing is written.
    const int cells = (screenState.lastRow + 1) * screenState.columns;
    for (int i = 0; i < cells; ++i) {
        platform::pokeWord(screenState.videoSegment, static_cast<std::uint16_t>(i * 2), cell);
    }
}

void copyScreen(const std::uint8_t* image) {
    // 4000 bytes are 25 rows of 80 two-byte cells, so image must hold at least that many.
    platform::copyToMemory(FarPtr{0, screenState.videoSegment}, image, 4000);
}

void setTextMode3() {
    Regs r;
    r.ax = 0x0003;
    video(r);
}

void loadRomFontForAdapter() {
    Regs r;
    // 1111h loads the 8x14 ROM font and 1114h the 8x16 one.
    r.ax = screenState.adapter == EGA ? 0x1111 : 0x1114;
    r.bx = 0;
    video(r);
}

}  // namespace qx2
