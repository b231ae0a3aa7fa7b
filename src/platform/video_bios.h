// The video BIOS (int 10h): the functions the program uses, answered as the chosen adapter's
// BIOS answers them. Each is a typed call; the interrupt handler only decodes registers. Like a
// PC's BIOS it keeps its state in the BIOS data area, programs the adapter's registers, and
// reaches display memory over the bus.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/adapter.h"
#include "platform/bios_data.h"
#include "platform/bus.h"
#include "platform/types.h"
#include "platform/video_adapter.h"

namespace qx2 {

class VideoBios {
  public:
    static constexpr int kMaxCharHeight = 32;  // the cell heights the CRT controller can count

    // Function 03h.
    struct Cursor {
        int row, column;
        std::uint16_t shape;  // start line high, end line low
    };
    // Function 0Fh.
    struct ModeState {
        std::uint8_t mode;  // bit 7: the last mode set kept display memory
        int columns;
        int page;
    };
    // Function 11h, AL=30h: the present font and where a ROM font table lies.
    struct FontInfo {
        int charHeight;
        int lastRow;
        FarPtr table;
    };
    // Function 12h, BL=10h.
    struct EgaInfo {
        bool monochrome;        // the CRT controller at 3B4h
        std::uint8_t memory;    // 0: 64 KB ... 3: 256 KB
        std::uint8_t switches;  // the adapter's configuration switches
    };
    // Function 13h: how the string is laid out and where the cursor is left.
    enum class StringLayout { characters, characterAttributePairs };

    VideoBios(Adapter adapter, VideoAdapter& video, Bus& bus, BiosDataArea& data)
        : adapter_(adapter), video_(video), bus_(bus), data_(data) {}

    // Function 00h. Bit 7 of the request keeps display memory. A mode the adapter does not have
    // is ignored; modes 0-2 give mode 3, the MDA always has mode 7.
    void setMode(std::uint8_t request);
    // Function 01h; EGA-class BIOSes scale CGA-style shapes to the cell (cursor emulation).
    void setCursorShape(std::uint16_t shape);
    // Functions 02h and 03h.
    void setCursorPosition(int page, int row, int column);
    Cursor cursor(int page) const;
    // Function 06h: scrolls the window up by `lines` (0: clears it), filling with `fill`.
    void scrollUp(int lines, std::uint8_t fill, int top, int left, int bottom, int right);
    // Function 08h: character and attribute at page 0's cursor.
    std::uint16_t readCharAttr() const;
    // Function 09h: `count` copies from the page's cursor on, which does not move.
    void writeCharAttr(int page, std::uint8_t character, std::uint8_t attribute, int count);
    // Function 0Eh: one character as DOS's console prints it, on page 0.
    void writeTeletype(std::uint8_t character);
    // Function 0Fh.
    ModeState modeState() const;
    // Function 10h, AL=03h (EGA class only): blinking or bright backgrounds.
    void setBlink(bool blink);
    // Function 11h, AL=00h/10h: `count` glyphs of `height` lines from `glyphs`, for codes from
    // `firstCode` in character map `block`; `recalculate` sets rows and cell height to fit. A
    // height outside 1-32 lines loads nothing.
    void loadFont(FarPtr glyphs, int count, int firstCode, int height, int block, bool recalculate);
    // Function 11h, AL=01h/02h/04h and 11h/12h/14h: the ROM font of that height.
    void loadRomFont(int height, int block, bool recalculate);
    // Function 11h, AL=03h.
    void selectCharacterMaps(std::uint8_t maps);
    // Function 11h, AL=30h: nothing on adapters without it.
    std::optional<FontInfo> fontInfo(std::uint8_t table) const;
    // Function 12h, BL=10h: nothing on adapters without it.
    std::optional<EgaInfo> egaInfo() const;
    // Function 1Ah, AL=00h: the display combination code (BX) of a VGA or MCGA BIOS.
    std::optional<std::uint16_t> displayCombination() const;
    // Function 13h, AL=00h-03h: `count` characters from `text` at row, column of `page`,
    // control characters acting as for the teletype; the cursor moves only if asked.
    void writeString(int page, int row, int column, FarPtr text, int count, StringLayout layout,
                     std::uint8_t attribute, bool moveCursor);

    // Decodes the registers of an int 10h call.
    void handleInterrupt(Regs& r);

    // Whether a mode has been set since `forgetChanges` (the one DOS left does not count).
    bool modeSetSinceStart() const { return modeSet_; }
    // Whether the BIOS changed the display other than through display memory (a mode set, the
    // blink bit) since `forgetChanges`.
    bool reprogrammedDisplay() const { return reprogrammed_; }
    void forgetChanges() { modeSet_ = reprogrammed_ = false; }
    // True while the teletype writes for DOS's console: what it prints is what a DOS program
    // leaves for the prompt and does not count as taking over the display.
    bool writingConsole() const { return writingConsole_; }

  private:
    int textRows() const;
    int columns() const;
    // Linear address of a cell of the active page.
    std::uint32_t cellAddress(int row, int column) const;
    // The teletype with the page and attribute function 13h gives it (-1: keep the cell's).
    void teletype(std::uint8_t character, int page, int attribute);
    void setCharHeightAndRows(int height);

    Adapter adapter_;
    VideoAdapter& video_;
    Bus& bus_;
    BiosDataArea& data_;
    bool modeSet_ = false;
    bool reprogrammed_ = false;
    bool writingConsole_ = false;
};

}  // namespace qx2
