// The one-line input field: typing with insert and overwrite, the cursor keys, Delete and
// Backspace, on the text screen through the video BIOS.
#include <cstring>

#include "console/text.h"
#include "platform/platform.h"
#include "reader/reader.h"

namespace qx2 {
namespace {

constexpr std::uint16_t kInsertShape = 0x0402;
constexpr std::uint16_t kOverwriteShape = 0x0607;

constexpr std::uint8_t kKeyBackspace = 0x08;
constexpr std::uint8_t kKeyEnter = 0x0D;
constexpr std::uint8_t kKeyEsc = 0x1B;
constexpr std::uint8_t kScanInsert = 0x52;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDelete = 0x53;

// BIOS function 03h returns page 0's cursor in DX, row in the high byte and column in the low, the
// form putCursorPosition takes back.
std::uint16_t readCursorPosition() {
    Regs r;
    r.ax = 0x0300;
    r.bx = 0;
    platform::interrupt(0x10, r);
    return r.dx;
}

void putCursorPosition(std::uint16_t position) {
    Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = position;
    platform::interrupt(0x10, r);
}

// Teletype output, BIOS function 0Eh, advances the cursor by itself and in text mode keeps the
// cell's attribute, so typed characters take the colour laid down beforehand.
void echo(std::uint8_t character) {
    Regs r;
    r.ax = makeWord(0x0E, character);
    r.bx = 0;
    platform::interrupt(0x10, r);
}

// Between keys 0 <= cursor <= length <= max holds and the bytes from length to max are zero, so
// the buffer is a terminated string at every redisplay.
struct Field {
    char* buffer;
    int max;
    int row, column;
    std::uint8_t attribute;
    int length = 0;
    int cursor = 0;
    bool insert = true;

    void placeCursor() const { setCursor(row, column + cursor); }

    // Rewrites the text from the cursor onwards; the screen cursor stays where it was.
    void redisplay() const {
        // Blanking the rest of the field first removes the character left over after a deletion;
        // the screen cursor must already stand at column + cursor.
        writeCells(' ', attribute, max - cursor);
        const std::uint16_t position = readCursorPosition();
        teletypeString(buffer + cursor);
        putCursorPosition(position);
    }

    // Removes the character at the cursor; byte max (always zero) moves down with the rest.
    void removeAtCursor() {
        std::memmove(buffer + cursor, buffer + cursor + 1, static_cast<std::size_t>(max - cursor));
        redisplay();
    }

    void type(std::uint8_t character) {
        if (cursor >= max) return;
        if (insert && cursor < length) {
            // Bytes cursor .. max-2 move up one place: a full field loses its last character.
            std::memmove(buffer + cursor + 1, buffer + cursor,
                         static_cast<std::size_t>(max - 1 - cursor));
            // With max 3, "ABC" and the cursor at 1, typing X moves only B, giving "AXB" with
            // length still 3.
            buffer[cursor] = static_cast<char>(character);
            redisplay();
            ++cursor;
            placeCursor();
            if (length < max) ++length;
        } else {
            buffer[cursor] = static_cast<char>(character);
            echo(character);
            // Overwriting lengthens the text only when it appends; placeCursor is not needed
            // because echo has moved the screen cursor.
            if (cursor == length) ++length;
            ++cursor;
        }
    }

    void extendedKey(std::uint8_t scan) {
        switch (scan) {
            case kScanInsert:
                insert = !insert;
                setCursorShape(insert ? kInsertShape : kOverwriteShape);
                break;
            case kScanLeft:
                if (cursor > 0) --cursor;
                placeCursor();
                break;
            case kScanRight:
                if (cursor < max && cursor < length) ++cursor;
                placeCursor();
                break;
            case kScanHome:
                cursor = 0;
                placeCursor();
                break;
            case kScanEnd:
                cursor = length;
                placeCursor();
                break;
            case kScanDelete:
                if (cursor < length) {
                    removeAtCursor();
                    --length;
                }
                break;
            default: break;
        }
    }
};

}  // namespace

void editLine(char* buffer, std::uint16_t max, int row, int column, std::uint8_t attribute) {
    Field field{buffer, max, row, column, attribute};
    std::memset(buffer, 0, static_cast<std::size_t>(max) + 1);
    setCursorShape(kInsertShape);
    setCursor(row, column);
    // One cell more than the text can hold, for the cursor to rest on after the last character.
    writeCells(' ', attribute, max + 1);

    for (;;) {
        const std::uint8_t key = platform::readKey();
        if (key == 0) {
            // An extended key arrives as a zero byte followed by its scan code, hence the second
            // read.
            field.extendedKey(platform::readKey());
        } else if (key == kKeyBackspace) {
            if (field.cursor > 0) {
                --field.length;
                --field.cursor;
                // The removal redraws from the screen cursor, so that has to step back first;
                // Delete removes in place and needs no such step.
                field.placeCursor();
                field.removeAtCursor();
            }
        } else if (key == kKeyEnter || key == kKeyEsc) {
            // Esc keeps the text just as Enter does, and the caller is not told which key ended
            // the input.
            break;
        } else if (key >= 0x20) {
            field.type(key);
        }
    }
    buffer[max] = '\0';
}

}  // namespace qx2
