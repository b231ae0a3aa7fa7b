// F1 and F2 of the reader: the article saved to a file under a typed name, or sent to the
// printer on the first parallel port. Both run as a modal dialog box over the text window.
#include <cstring>

#include "console/delay.h"
#include "console/screen_state.h"
#include "console/text.h"
#include "platform/platform.h"
#include "pointer/mouse.h"
#include "reader/article_record.h"
#include "reader/reader.h"

namespace qx2 {

char filenameBuffer[16];
const std::uint8_t shineColours[5] = {0x98, 0x97, 0x9F, 0x97, 0x98};

namespace {

constexpr std::uint8_t kDialogAttribute = 0x9F;
constexpr std::uint8_t kFrameAttribute = 0x91;
constexpr std::uint8_t kShadowAttribute = 0x08;
constexpr std::uint8_t kFieldAttribute = 0x1F;
constexpr std::uint16_t kFilenameLength = 12;
constexpr std::uint16_t kHiddenCursor = 0x2000;
constexpr std::uint8_t kKeyEsc = 0x1B;
constexpr unsigned kSaveFlags = platform::kOpenWriteOnly | platform::kOpenCreate |
                                platform::kOpenTruncate | platform::kOpenText |
                                platform::kOpenNoInherit;
static_assert(kSaveFlags == 0x4381);

constexpr const char* kContinuePrompt = "Press any key to continue ";

void drawDialogBox() {
    mouseHide();
    fillAttribute(kShadowAttribute, 7, 26, 13, 55);
    clearWindow(kDialogAttribute, 7, 25, 11, 54);
    drawFrame(6, 25, 12, 54, kFrameAttribute);
}

// Blanks the box's inside (the frame stays), shows `message` on row 8 and waits for a key
// under the animated prompt.
void showFailure(const char* message, int column) {
    clearWindow(kDialogAttribute, 7, 26, 11, 53);
    setCursor(8, column);
    teletypeString(message);
    setCursor(10, 28);
    teletypeString(kContinuePrompt);
    animatedPrompt(10, 27, 26, kDialogAttribute, shineColours);
    platform::readKey();
}

void setAttribute(int row, int column, std::uint8_t attribute) {
    const auto offset = static_cast<std::uint16_t>((row * screenState.columns + column) * 2 + 1);
    platform::pokeByte(screenState.screen.segment, offset, attribute);
}

// The prompt's end: a key waiting (left unread) or the left button down.
bool promptEnds() {
    Regs r;
    r.ax = 0x0B00;
    platform::interrupt(0x21, r);
    if (r.al() == 0xFF) return true;
    if (mouseState.present != 0 && (mouseButtons() & 1) != 0) {
        delayMs(200);
        return true;
    }
    return false;
}

// The pause between two steps of the band: counted loops, at the processor's pace.
void bandPause() {
    platform::busyWait(60000);
    platform::busyWait(20000);
}

std::uint8_t printerStatus(std::uint8_t function, std::uint8_t byte) {
    Regs r;
    r.ax = makeWord(function, byte);
    r.dx = 0;
    platform::interrupt(0x17, r);
    return r.ah();
}

// Writes the article to the named file; false when the file could not be opened, written in
// full or completed. The platform puts a new file in place only on a clean close, so a failure
// leaves any old file of that name as it was.
bool writeArticleFile(const char* name) {
    const ArticleRecord& a = *currentArticle;
    const int handle = platform::fileOpen(name, kSaveFlags);
    if (handle < 0) return false;
    const auto count = static_cast<std::uint16_t>(a.lastIndex + 1);
    const bool written = platform::fileWrite(handle, a.text, count) == count;
    const bool closed = platform::fileClose(handle) == 0;
    return written && closed;
}

bool onlyBlanks(const char* name) {
    for (; *name != '\0'; ++name) {
        if (*name != ' ') return false;
    }
    return true;
}

}  // namespace

void saveArticle() {
    drawDialogBox();
    setCursor(8, 30);
    writeString("Enter a filename:", kDialogAttribute);
    editLine(filenameBuffer, kFilenameLength, 10, 32, kFieldAttribute);
    // Enter and Esc both save what was typed; a field left empty or blank saves nothing.
    if (!onlyBlanks(filenameBuffer) && !writeArticleFile(filenameBuffer)) {
        setCursorShape(kHiddenCursor);
        showFailure("Cannot save that file!", 29);
    }
    setCursorShape(kHiddenCursor);
    mouseShow();
}

void printArticle() {
    drawDialogBox();
    setCursor(8, 29);
    teletypeString("Check your printer and");
    setCursor(9, 28);
    teletypeString(kContinuePrompt);
    setCursor(10, 31);
    teletypeString("or escape to abort");
    animatedPrompt(9, 27, 26, kDialogAttribute, shineColours);
    if (platform::readKey() != kKeyEsc) {
        flushKeyboard();
        if (printerReady() == 1) {
            const ArticleRecord& a = *currentArticle;
            printBytes(a.text, static_cast<std::uint16_t>(a.lastIndex + 1));
        } else {
            showFailure("Printer failure!", 32);
        }
    }
    mouseShow();
    flushKeyboard();
}

void animatedPrompt(int row, int column, int length, std::uint8_t baseAttribute,
                    const std::uint8_t* colours) {
    mouseFlushEvents();
    for (;;) {
        for (int s = 0; s <= length - 11; ++s) {
            for (int i = 0; i < 5; ++i) {
                setAttribute(row, column + s + 2 * i, colours[i]);
                setAttribute(row, column + s + 2 * i + 1, colours[i]);
                if (promptEnds()) return;
            }
            bandPause();
            setAttribute(row, column + s, baseAttribute);
        }
        for (int s = 0; s <= length - 10; ++s) {
            const int e = column + length - 1 - s;
            for (int i = 4; i >= 0; --i) {
                setAttribute(row, e - 2 * (4 - i), colours[i]);
                setAttribute(row, e - 2 * (4 - i) - 1, colours[i]);
                if (promptEnds()) return;
            }
            bandPause();
            setAttribute(row, e, baseAttribute);
        }
    }
}

int printerReady() {
    const std::uint8_t status = printerStatus(0x02, 0);
    return ((status & 0x29) == 0 && (status & 0x90) != 0) ? 1 : 0;
}

int printBytes(FarPtr bytes, std::uint16_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const FarPtr at{static_cast<std::uint16_t>(bytes.offset + i), bytes.segment};
        if ((printerStatus(0x00, platform::peekByte(at)) & 0x29) != 0) return 1;
    }
    return 0;
}

}  // namespace qx2
