/*
 * Carries out the video BIOS's services: handleInterrupt unpacks a program's registers into typed
 * calls and packs their results back. The state between calls lives mainly in the BIOS data area
 * behind data_: mode, columns, rows, page start, cursor positions and cell height. setMode fills
 * those fields and the methods below compute from them, so a field has to be written before the
 * step that reads it. Text cells are read and written through bus_ as words, character in the low
 * byte and attribute in the high one, while cursor, font and mode registers are set through
 * video_.
 */
#include "platform/video_bios.h"

#include <algorithm>
#include <vector>

#include "platform/rom_fonts.h"

namespace qx2 {
namespace {

bool isTextMode(std::uint8_t mode) {
    return mode <= 3 || mode == 7;
}

// Any height other than 8 or 14 yields the 8x16 glyphs, so callers pass only 8, 14 or 16; another
// height would not match the glyph size.
const std::uint8_t* romFont(int height) {
    return height == 8 ? kRomFont8x8 : height == 14 ? kRomFont8x14 : kRomFont8x16;
}

// The character cell of the adapter's text modes, in scan lines.
int textCellHeight(Adapter adapter) {
    switch (adapter) {
        case Adapter::cga:
            return 8;
        case Adapter::ega:
        case Adapter::mda:
            return 14;
        default:
            return 16;
    }
}

// The same four codes that teletype acts on instead of drawing; writeString passes no attribute
// for them.
bool isControl(std::uint8_t ch) {
    return ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
}

}  // namespace

int VideoBios::textRows() const {
    // The byte holds the index of the last row, so 24 means 25 rows. setMode does not write it for
    // an MDA or CGA, hence the reading of 0 as 25.
    const std::uint8_t rows = data_.byte(bda::kRows);
    return rows == 0 ? 25 : rows + 1;
}

int VideoBios::columns() const {
    // At least 1 even while the data area still holds 0, so that the last column, columns() - 1,
    // never becomes negative.
    return std::max<int>(1, data_.word(bda::kColumns));
}

// The page start is in bytes and a cell takes two. With 80 columns and page start 0, row 2, column
// 5 is cell 165, at B8000h + 14Ah. Nothing is clipped here: callers keep row and column on the
// screen.
std::uint32_t VideoBios::cellAddress(int row, int column) const {
    const std::uint32_t base =
        (data_.byte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u) + data_.word(bda::kPageStart);
    return base + static_cast<std::uint32_t>((row * columns() + column) * 2);
}

// ---- Modes.

void VideoBios::setMode(std::uint8_t request) {
    // Bit 7 of the request asks for display memory to be left as it is. It is kept in kEgaMisc,
    // from where modeState adds it to the mode number again.
    const bool keepMemory = (request & 0x80) != 0;
    std::uint8_t mode = request & 0x7F;
    if (adapter_ == Adapter::mda) mode = 7;  // the equipment word says monochrome
    if (adapter_ == Adapter::cga && mode == 7) mode = 3;
    // Both refusals come before the first write, so a mode that cannot be set leaves the current
    // one fully in place.
    if (mode == 0x13 && !hasDac(adapter_)) return;  // not a mode this adapter has
    if (mode != 0x13 && !isTextMode(mode)) return;
    // Modes 0 to 2 are run as mode 3, which is also the number modeState then reports.
    if (mode <= 2) mode = 3;

    const bool mono = mode == 7;
    modeSet_ = true;
    reprogrammed_ = true;
    // The whole byte is replaced, which also clears bit 0. That bit switches cursor emulation off,
    // so the setCursorShape call further down runs with emulation on.
    data_.setByte(bda::kEgaMisc, static_cast<std::uint8_t>(keepMemory ? 0x80 : 0x00));
    data_.setByte(bda::kVideoMode, mode);
    data_.setWord(bda::kPageStart, 0);
    data_.setByte(bda::kActivePage, 0);
    for (int page = 0; page < 8; ++page) data_.setWord(bda::cursorPosition(page), 0);
    // egaInfo later tells monochrome from colour by this port number.
    data_.setWord(bda::kCrtcPort, mono ? 0x3B4 : 0x3D4);

    if (mode == 0x13) {
        video_.programMode13h(!keepMemory);
        video_.loadDefaultPalette(false, true);
        data_.setWord(bda::kColumns, 40);
        // FA00h is 64000 bytes, 320 by 200 pixels at one byte each. The 25 rows of 8 lines set
        // below cover the same 200 lines.
        data_.setWord(bda::kPageSize, 0xFA00);
        data_.setByte(bda::kModeSelect, 0x0E);
        data_.setByte(bda::kRows, 24);
        data_.setWord(bda::kCharHeight, 8);
        video_.loadFont(kRomFont8x8, 256, 0, 8, 0);
        return;
    }

    data_.setWord(bda::kColumns, 80);
    // 80 columns by 25 rows take 4000 bytes; the page is 4096.
    data_.setWord(bda::kPageSize, 0x1000);
    data_.setByte(bda::kModeSelect, 0x29);
    data_.setByte(bda::kPaletteSelect, 0x30);
    const int height = textCellHeight(adapter_);
    video_.programTextMode(mode, height, !keepMemory);
    video_.setModeSelect(0x29);
    if (isEgaClass(adapter_)) {
        data_.setByte(bda::kRows, 24);
        // Has to be stored before setCursorShape below, which scales the cursor by this height.
        data_.setWord(bda::kCharHeight, static_cast<std::uint16_t>(height));
        video_.loadFont(romFont(height), 256, 0, height, 0);
        // A mono monitor on a colour mode is made grey by the monitor, not the palette.
        video_.loadDefaultPalette(mono, false);
        std::uint8_t flags = 0x10;  // 400 lines
        if (adapter_ == Adapter::ega) flags = 0x00;
        if (adapter_ == Adapter::vga || adapter_ == Adapter::vgaMono) flags |= 0x01;
        if (isMonochrome(adapter_)) flags |= 0x04 | 0x02;
        data_.setByte(bda::kVgaFlags, flags);
        data_.setByte(bda::kEgaSwitches, adapter_ == Adapter::ega ? 0x09 : 0xF9);
    }
    setCursorShape(mono ? 0x0B0C : 0x0607);
    if (!isEgaClass(adapter_)) data_.setWord(bda::kCursorEnd, mono ? 0x0B0C : 0x0607);
    video_.setCursorLocation(0);
}

VideoBios::ModeState VideoBios::modeState() const {
    return {
        static_cast<std::uint8_t>(data_.byte(bda::kVideoMode) | (data_.byte(bda::kEgaMisc) & 0x80)),
        data_.word(bda::kColumns), data_.byte(bda::kActivePage)};
}

void VideoBios::setBlink(bool blink) {
    if (!isEgaClass(adapter_)) return;
    video_.setBlinkEnabled(blink);
    // Only bit 5 changes, keeping the data area in step with the adapter: 29h becomes 09h when
    // blinking is turned off.
    data_.setByte(
        bda::kModeSelect,
        static_cast<std::uint8_t>((data_.byte(bda::kModeSelect) & ~0x20) | (blink ? 0x20 : 0x00)));
    reprogrammed_ = true;
}

std::optional<VideoBios::EgaInfo> VideoBios::egaInfo() const {
    if (!isEgaClass(adapter_)) return std::nullopt;
    // The switches are the low four bits of the byte setMode stored, which are 9 for both 09h and
    // F9h.
    return EgaInfo{data_.word(bda::kCrtcPort) == 0x3B4,
                   static_cast<std::uint8_t>(adapter_ == Adapter::mcga ? 0x00 : 0x03),
                   static_cast<std::uint8_t>(data_.byte(bda::kEgaSwitches) & 0x0F)};
}

std::optional<std::uint16_t> VideoBios::displayCombination() const {
    switch (adapter_) {
        case Adapter::vga:
            return 0x0008;  // VGA, colour monitor
        case Adapter::vgaMono:
            return 0x0007;  // VGA, monochrome monitor
        case Adapter::mcga:
            return 0x000C;  // MCGA, colour monitor
        default:
            return std::nullopt;  // the function is not there
    }
}

// ---- The cursor.

void VideoBios::setCursorShape(std::uint16_t shape) {
    // Stored as requested, before any scaling, so cursor() returns the program's own numbers and
    // not the scaled lines.
    data_.setWord(bda::kCursorEnd, shape);  // 60h end line, 61h start line
    std::uint8_t start = highByte(shape);
    std::uint8_t end = lowByte(shape);
    // Hidden means bit 5 set and bit 6 clear in the start byte: 2607h hides the cursor, 6607h does
    // not.
    const bool hidden = (start & 0x60) == 0x20;
    if (isEgaClass(adapter_) && !hidden && !(data_.byte(bda::kEgaMisc) & 0x01)) {
        // Cursor emulation: CGA-style shapes in lines 0-7 scaled to the cell.
        const int height = std::max<int>(8, data_.byte(bda::kCharHeight));
        if ((start & 0x1F) < 8 && (end & 0x1F) < 8 && height > 8) {
            const int scale = height / 8;
            start = static_cast<std::uint8_t>((start & 0x1F) * scale);
            end = static_cast<std::uint8_t>((end & 0x1F) * scale + scale - 1);
        }
    }
    video_.setCursorShape(hidden ? 0 : start, end, hidden);
}

// Each page keeps its own position, row in the high byte and column in the low one. The adapter's
// cursor moves only when the page is the active one.
void VideoBios::setCursorPosition(int page, int row, int column) {
    data_.setWord(bda::cursorPosition(page),
                  makeWord(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)));
    if (page != data_.byte(bda::kActivePage)) return;
    // The adapter counts cells, the page start counts bytes, hence the halving. Page start 1000h,
    // row 1, column 0 at 80 columns gives 800h + 50h = 850h.
    const auto location =
        static_cast<std::uint16_t>(data_.word(bda::kPageStart) / 2 + row * columns() + column);
    video_.setCursorLocation(location);
}

VideoBios::Cursor VideoBios::cursor(int page) const {
    const std::uint16_t position = data_.word(bda::cursorPosition(page));
    return {highByte(position), lowByte(position), data_.word(bda::kCursorEnd)};
}

// ---- Text.

void VideoBios::scrollUp(int lines, std::uint8_t fill, int top, int left, int bottom, int right) {
    // Right and bottom are clipped to the screen, so a window given too large is accepted; one
    // that is empty after clipping does nothing.
    right = std::min(right, columns() - 1);
    bottom = std::min(bottom, textRows() - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // Zero lines, or more than the window holds, blanks the whole window.
    if (lines <= 0 || lines > height) lines = height;
    // Rows are copied from the top down because each source lies below its target and must be read
    // before it is overwritten.
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const int from = row + lines;
            if (from <= bottom) {
                bus_.writeWord(cellAddress(row, column), bus_.readWord(cellAddress(from, column)));
            } else {
                bus_.writeWord(cellAddress(row, column), makeWord(fill, 0x20));
            }
        }
    }
}

std::uint16_t VideoBios::readCharAttr() const {
    const std::uint16_t position = data_.word(bda::cursorPosition(0));
    const std::uint32_t base = data_.byte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u;
    return bus_.readWord(
        base + static_cast<std::uint32_t>(
                   (highByte(position) * data_.word(bda::kColumns) + lowByte(position)) * 2));
}

// Writes `count` copies from the page's cursor without moving it, running on into following rows.
// It stops at the end of the screen: at row 24, column 78 of 80 by 25, a count of 10 writes two
// cells.
void VideoBios::writeCharAttr(int page, std::uint8_t character, std::uint8_t attribute, int count) {
    const std::uint16_t position = data_.word(bda::cursorPosition(page));
    const int columns = data_.word(bda::kColumns);
    const std::uint32_t base =
        (data_.byte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u) + data_.word(bda::kPageStart);
    int cell = highByte(position) * columns + lowByte(position);
    const int end = textRows() * columns;
    for (int i = 0; i < count && cell < end; ++i, ++cell) {
        bus_.writeWord(base + static_cast<std::uint32_t>(cell * 2), makeWord(attribute, character));
    }
}

// Works on a copy of the page's cursor and stores it at the end through setCursorPosition, which
// also moves the visible cursor. A negative attribute leaves the one already in the cell.
void VideoBios::teletype(std::uint8_t character, int page, int attribute) {
    const std::uint16_t position = data_.word(bda::cursorPosition(page));
    int row = highByte(position);
    int column = lowByte(position);
    const int columns = this->columns();
    const int rows = textRows();
    switch (character) {
        case 0x07:
            return;  // the speaker beeps; the cursor stays
        case 0x08:
            // Backspace only moves the cursor: nothing is erased, and it stops at column 0 instead
            // of going up a row.
            if (column > 0) --column;
            break;
        case 0x0D:
            column = 0;
            break;
        case 0x0A:
            ++row;
            break;
        default:
            bus_.writeByte(cellAddress(row, column), character);
            if (attribute >= 0) {
                bus_.writeByte(cellAddress(row, column) + 1, static_cast<std::uint8_t>(attribute));
            }
            if (++column >= columns) {
                column = 0;
                ++row;
            }
            break;
    }
    // Reached by a line feed on the bottom row or a wrap out of its last column. The fill
    // attribute must be read before scrollUp, which overwrites that row; the column is limited in
    // case the cursor stood beyond the edge.
    if (row >= rows) {
        // The new bottom row takes the attribute of the cell at the cursor.
        const std::uint8_t fill =
            bus_.readByte(cellAddress(rows - 1, std::min(column, columns - 1)) + 1);
        scrollUp(1, fill, 0, 0, rows - 1, columns - 1);
        row = rows - 1;
    }
    setCursorPosition(page, row, column);
}

void VideoBios::writeTeletype(std::uint8_t character) {
    // The flag is up only while this call runs. Output goes to page 0 and keeps the attributes
    // already in the cells.
    writingConsole_ = true;
    teletype(character, 0, -1);
    writingConsole_ = false;
}

void VideoBios::writeString(int page, int row, int column, FarPtr text, int count,
                            StringLayout layout, std::uint8_t attribute, bool moveCursor) {
    const std::uint16_t saved = data_.word(bda::cursorPosition(page));
    // teletype prints at the page's stored cursor, so the start position has to be put there
    // first, even when the cursor is to be restored afterwards.
    setCursorPosition(page, row, column);
    const bool pairs = layout == StringLayout::characterAttributePairs;
    for (int i = 0; i < count; ++i) {
        // `count` is in characters, so three pairs take six bytes. The offset is cut to 16 bits
        // and wraps within the segment.
        const FarPtr at{static_cast<std::uint16_t>(text.offset + (pairs ? i * 2 : i)),
                        text.segment};
        const std::uint8_t ch = bus_.readByte(at);
        const int cellAttribute =
            pairs ? bus_.readByte(FarPtr{static_cast<std::uint16_t>(at.offset + 1), text.segment})
                  : attribute;
        teletype(ch, page, isControl(ch) ? -1 : cellAttribute);
    }
    // The saved position is a place on the screen: if the string scrolled, it is not shifted along
    // with the text.
    if (!moveCursor) setCursorPosition(page, highByte(saved), lowByte(saved));
}

// ---- Fonts.

void VideoBios::setCharHeightAndRows(int height) {
    // Whole rows only, leftover lines being dropped: 400 / 16 = 25 and 400 / 8 = 50, on the EGA
    // 350 / 14 = 25 and 350 / 8 = 43. Height must not be 0; loadFont checks that before calling.
    const int scanLines = adapter_ == Adapter::ega ? 350 : 400;
    const int rows = scanLines / height;
    video_.setCharHeight(height, rows);
    data_.setByte(bda::kRows, static_cast<std::uint8_t>(rows - 1));
    data_.setWord(bda::kCharHeight, static_cast<std::uint16_t>(height));
}

void VideoBios::loadFont(FarPtr glyphs, int count, int firstCode, int height, int block,
                         bool recalculate) {
    if (!isEgaClass(adapter_)) return;
    if (height < 1 || height > kMaxCharHeight) return;  // no cell the adapter can show
    // The glyphs lie in the program's memory, so they are gathered byte by byte over the bus into
    // one buffer: 256 glyphs of 16 lines make 4096 bytes. The offset wraps at the end of the
    // segment.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) *
                                    static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            bus_.readByte(FarPtr{static_cast<std::uint16_t>(glyphs.offset + i), glyphs.segment});
    }
    video_.loadFont(bytes.data(), count, firstCode, height, block);
    if (recalculate) setCharHeightAndRows(height);
}

void VideoBios::loadRomFont(int height, int block, bool recalculate) {
    if (!isEgaClass(adapter_)) return;
    if (adapter_ == Adapter::mcga && recalculate && height != 8) {
        // The MCGA loads only, and has no 8x14 font: both load its 8x16 one.
        height = 16;
        recalculate = false;
    }
    if (adapter_ == Adapter::ega && height == 16) return;  // the EGA has no 8x16 font
    video_.loadFont(romFont(height), 256, 0, height, block);
    if (!recalculate) return;
    setCharHeightAndRows(height);
    // Read after setCharHeightAndRows has stored the new count. The page size is rounded up to a
    // multiple of 256: 50 rows of 80 columns take 8000 bytes, giving 2000h.
    const int rows = textRows();
    const int columns = data_.word(bda::kColumns);
    data_.setWord(bda::kPageSize, static_cast<std::uint16_t>((rows * columns * 2 + 0xFF) & ~0xFF));
    // A new page size moves the start of the other pages, so display returns to page 0 in the data
    // area and in the adapter alike.
    data_.setByte(bda::kActivePage, 0);
    data_.setWord(bda::kPageStart, 0);
    video_.setStartAddress(0);
    const std::uint16_t shape =
        makeWord(static_cast<std::uint8_t>(height - 2), static_cast<std::uint8_t>(height - 1));
    // The cursor takes the last two lines of the cell. In a 16-line cell these are 14 and 15, too
    // high to be scaled again; an 8-line cell is not scaled at all.
    setCursorShape(shape);
    data_.setWord(bda::kCursorEnd, shape);
}

void VideoBios::selectCharacterMaps(std::uint8_t maps) {
    if (isEgaClass(adapter_)) video_.selectCharacterMaps(maps);
}

std::optional<VideoBios::FontInfo> VideoBios::fontInfo(std::uint8_t table) const {
    if (!isEgaClass(adapter_)) return std::nullopt;
    // Each table number stands for 1000h bytes in segment C000h, so table 3 is C000:3000. Numbers
    // from 16 up wrap round to the start.
    return FontInfo{data_.word(bda::kCharHeight), data_.byte(bda::kRows),
                    FarPtr{static_cast<std::uint16_t>(table * 0x1000), 0xC000}};
}

// ---- The interrupt: registers to typed calls.

void VideoBios::handleInterrupt(Regs& r) {
    // A function not listed here returns with every register as it was.
    switch (r.ah()) {
        case 0x00:
            setMode(r.al());
            return;
        case 0x01:
            setCursorShape(r.cx);
            return;
        case 0x02:
            setCursorPosition(r.bh(), r.dh(), r.dl());
            return;
        case 0x03: {
            const Cursor c = cursor(r.bh());
            r.dx = makeWord(static_cast<std::uint8_t>(c.row), static_cast<std::uint8_t>(c.column));
            r.cx = c.shape;
            return;
        }
        case 0x06:
            scrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
            return;
        case 0x08:
            r.ax = readCharAttr();
            return;
        case 0x09:
            writeCharAttr(r.bh(), r.al(), r.bl(), r.cx);
            return;
        case 0x0E:
            writeTeletype(r.al());
            return;
        case 0x0F: {
            const ModeState state = modeState();
            r.ax = makeWord(static_cast<std::uint8_t>(state.columns), state.mode);
            r.setBh(static_cast<std::uint8_t>(state.page));
            return;
        }
        case 0x10:
            if (r.al() == 0x03) setBlink(r.bl() != 0);
            return;
        case 0x11: {
            const std::uint8_t function = r.al();
            if (function == 0x30) {
                // Without font information the registers stay untouched.
                if (const auto info = fontInfo(r.bh())) {
                    r.cx = static_cast<std::uint16_t>(info->charHeight);
                    r.setDl(static_cast<std::uint8_t>(info->lastRow));
                    r.es = info->table.segment;
                    r.bp = info->table.offset;
                }
                return;
            }
            // Functions 10h to 1Fh do the work of 00h to 0Fh and also refit the rows to the new
            // height: 12h loads the 8x8 font as 02h does, then gives 50 rows on a VGA.
            const bool recalculate = function >= 0x10 && function < 0x20;
            const int block = r.bl() & 7;
            switch (function & 0x0F) {
                case 0x00:
                    loadFont(FarPtr{r.bp, r.es}, r.cx, r.dx, r.bh(), block, recalculate);
                    return;
                case 0x01:
                    loadRomFont(14, block, recalculate);
                    return;
                case 0x02:
                    loadRomFont(8, block, recalculate);
                    return;
                case 0x03:
                    selectCharacterMaps(r.bl());
                    return;
                case 0x04:
                    loadRomFont(16, block, recalculate);
                    return;
                default:
                    return;
            }
        }
        case 0x12:
            if (r.bl() == 0x10) {
                // With no EGA-class adapter BL still holds 10h on return, by which a program can
                // tell.
                if (const auto info = egaInfo()) {
                    r.setBh(info->monochrome ? 1 : 0);
                    r.setBl(info->memory);
                    r.setCh(0);
                    r.setCl(info->switches);
                }
            }
            return;
        case 0x13:
            // Bit 0 leaves the cursor after the text, bit 1 says the text carries its own
            // attributes, in which case BL is not used.
            if (r.al() <= 3) {
                writeString(
                    r.bh(), r.dh(), r.dl(), FarPtr{r.bp, r.es}, r.cx,
                    (r.al() & 2) ? StringLayout::characterAttributePairs : StringLayout::characters,
                    r.bl(), (r.al() & 1) != 0);
            }
            return;
        case 0x1A:
            if (r.al() == 0x00) {
                // AL becomes 1Ah only when there is an answer; programs take that as the sign that
                // the function exists.
                if (const auto code = displayCombination()) {
                    r.setAl(0x1A);
                    r.bx = *code;
                }
            }
            return;
        default:
            return;
    }
}

}  // namespace qx2
