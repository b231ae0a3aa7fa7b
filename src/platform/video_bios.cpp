// The video BIOS (int 10h): the functions the program uses, answered as the chosen adapter's
// BIOS answers them.
#include <algorithm>

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/rom_fonts.h"

namespace qx2 {
namespace {

bool isTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

const std::uint8_t* romFont(int height) {
    return height == 8 ? kRomFont8x8 : height == 14 ? kRomFont8x14 : kRomFont8x16;
}

}  // namespace

int Machine::textRows() const {
    const std::uint8_t rows = bdaByte(bda::kRows);
    return rows == 0 ? 25 : rows + 1;
}

void Machine::setCursorPosition(std::uint8_t page, int row, int column) {
    setBdaWord(static_cast<std::uint16_t>(bda::kCursorPositions + 2 * (page & 7)),
               makeWord(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)));
    if (page != bdaByte(bda::kActivePage)) return;
    const int columns = std::max<int>(1, bdaWord(bda::kColumns));
    const auto location = static_cast<std::uint16_t>(bdaWord(bda::kPageStart) / 2 +
                                                     row * columns + column);
    video_.setCursorLocation(location);
}

void Machine::setCursorType(std::uint16_t shape) {
    setBdaWord(bda::kCursorEnd, shape);  // 60h end line, 61h start line
    std::uint8_t start = highByte(shape);
    std::uint8_t end = lowByte(shape);
    const bool hidden = (start & 0x60) == 0x20;
    if (video_.egaClass() && !hidden && !(bdaByte(bda::kEgaMisc) & 0x01)) {
        // Cursor emulation: CGA-style shapes in lines 0-7 scaled to the cell.
        const int height = std::max<int>(8, bdaByte(bda::kCharHeight));
        if ((start & 0x1F) < 8 && (end & 0x1F) < 8 && height > 8) {
            const int scale = height / 8;
            start = static_cast<std::uint8_t>((start & 0x1F) * scale);
            end = static_cast<std::uint8_t>((end & 0x1F) * scale + scale - 1);
        }
    }
    video_.setCursorShape(hidden ? 0 : start, end, hidden);
}

void Machine::scrollUp(int lines, std::uint8_t fill, int top, int left, int bottom, int right) {
    const int columns = std::max<int>(1, bdaWord(bda::kColumns));
    right = std::min(right, columns - 1);
    bottom = std::min(bottom, textRows() - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    const std::uint32_t base =
        (bdaByte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u) + bdaWord(bda::kPageStart);
    auto cell = [&](int row, int column) {
        return base + static_cast<std::uint32_t>((row * columns + column) * 2);
    };
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const int from = row + lines;
            if (from <= bottom) {
                writeWord(cell(row, column), readWord(cell(from, column)));
            } else {
                writeWord(cell(row, column), makeWord(fill, 0x20));
            }
        }
    }
}

void Machine::teletype(std::uint8_t character, std::uint8_t page, int attribute) {
    const std::uint16_t position =
        bdaWord(static_cast<std::uint16_t>(bda::kCursorPositions + 2 * (page & 7)));
    int row = highByte(position);
    int column = lowByte(position);
    const int columns = std::max<int>(1, bdaWord(bda::kColumns));
    const int rows = textRows();
    const std::uint32_t base =
        (bdaByte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u) + bdaWord(bda::kPageStart);
    auto cellAddress = [&](int r, int c) {
        return base + static_cast<std::uint32_t>((r * columns + c) * 2);
    };
    switch (character) {
        case 0x07:
            return;  // the speaker beeps; the cursor stays
        case 0x08:
            if (column > 0) --column;
            break;
        case 0x0D:
            column = 0;
            break;
        case 0x0A:
            ++row;
            break;
        default:
            writeByte(cellAddress(row, column), character);
            if (attribute >= 0) {
                writeByte(cellAddress(row, column) + 1, static_cast<std::uint8_t>(attribute));
            }
            if (++column >= columns) {
                column = 0;
                ++row;
            }
            break;
    }
    if (row >= rows) {
        // The new bottom row takes the attribute of the cell at the cursor.
        const std::uint8_t fill = readByte(cellAddress(rows - 1, std::min(column, columns - 1)) + 1);
        scrollUp(1, fill, 0, 0, rows - 1, columns - 1);
        row = rows - 1;
    }
    setCursorPosition(page, row, column);
}

void Machine::loadRomFont(int height, int block, bool recalculate) {
    video_.loadFont(romFont(height), 256, 0, height, block);
    if (!recalculate) return;
    const int scanLines = personality_.adapter == Adapter::ega ? 350 : 400;
    const int rows = scanLines / height;
    video_.setCharHeight(height, rows);
    setBdaByte(bda::kRows, static_cast<std::uint8_t>(rows - 1));
    setBdaWord(bda::kCharHeight, static_cast<std::uint16_t>(height));
    const int columns = bdaWord(bda::kColumns);
    setBdaWord(bda::kPageSize, static_cast<std::uint16_t>((rows * columns * 2 + 0xFF) & ~0xFF));
    setBdaByte(bda::kActivePage, 0);
    setBdaWord(bda::kPageStart, 0);
    video_.setStartAddress(0);
    setCursorType(makeWord(static_cast<std::uint8_t>(height - 2),
                           static_cast<std::uint8_t>(height - 1)));
    setBdaWord(bda::kCursorEnd, makeWord(static_cast<std::uint8_t>(height - 2),
                                         static_cast<std::uint8_t>(height - 1)));
}

void Machine::setVideoMode(std::uint8_t request) {
    const bool keepMemory = (request & 0x80) != 0;
    std::uint8_t mode = request & 0x7F;
    const Adapter adapter = personality_.adapter;
    if (adapter == Adapter::mda) mode = 7;  // the equipment word says monochrome
    if (adapter == Adapter::cga && mode == 7) mode = 3;
    if (mode == 0x13 && !(adapter == Adapter::vga || adapter == Adapter::vgaMono ||
                          adapter == Adapter::mcga)) {
        return;  // not a mode this adapter has
    }
    if (mode != 0x13 && !isTextMode(mode)) return;
    if (mode <= 2) mode = 3;

    const bool mono = mode == 7;
    displayChanged_ = true;
    modeSetSinceStart_ = true;
    setBdaByte(bda::kEgaMisc, static_cast<std::uint8_t>(keepMemory ? 0x80 : 0x00));
    setBdaByte(bda::kVideoMode, mode);
    setBdaWord(bda::kPageStart, 0);
    setBdaByte(bda::kActivePage, 0);
    for (int page = 0; page < 8; ++page) {
        setBdaWord(static_cast<std::uint16_t>(bda::kCursorPositions + 2 * page), 0);
    }
    setBdaWord(bda::kCrtcPort, mono ? 0x3B4 : 0x3D4);

    if (mode == 0x13) {
        video_.programMode13h(!keepMemory);
        video_.loadDefaultPalette(false, true);
        setBdaWord(bda::kColumns, 40);
        setBdaWord(bda::kPageSize, 0xFA00);
        setBdaByte(bda::kModeSelect, 0x0E);
        setBdaByte(bda::kRows, 24);
        setBdaWord(bda::kCharHeight, 8);
        video_.loadFont(kRomFont8x8, 256, 0, 8, 0);
        return;
    }

    setBdaWord(bda::kColumns, 80);
    setBdaWord(bda::kPageSize, 0x1000);
    setBdaByte(bda::kModeSelect, mono ? 0x29 : 0x29);
    setBdaByte(bda::kPaletteSelect, 0x30);
    int height = 16;
    switch (adapter) {
        case Adapter::ega: height = 14; break;
        case Adapter::cga: height = 8; break;
        case Adapter::mda: height = 14; break;
        default: height = 16; break;
    }
    video_.programTextMode(mode, height, !keepMemory);
    video_.setModeSelect(0x29);
    if (video_.egaClass()) {
        setBdaByte(bda::kRows, 24);
        setBdaWord(bda::kCharHeight, static_cast<std::uint16_t>(height));
        video_.loadFont(romFont(height), 256, 0, height, 0);
        video_.loadDefaultPalette(mono, false);  // a mono monitor on a colour mode: grey by the monitor
        std::uint8_t flags = 0x10;  // 400 lines
        if (adapter == Adapter::ega) flags = 0x00;
        if (adapter == Adapter::vga || adapter == Adapter::vgaMono) flags |= 0x01;
        if (personality_.monochrome()) flags |= 0x04 | 0x02;
        setBdaByte(bda::kVgaFlags, flags);
        setBdaByte(bda::kEgaSwitches, adapter == Adapter::ega ? 0x09 : 0xF9);
    }
    setCursorType(mono ? 0x0B0C : 0x0607);
    if (!video_.egaClass()) setBdaWord(bda::kCursorEnd, mono ? 0x0B0C : 0x0607);
    video_.setCursorLocation(0);
}

void Machine::videoBios(Regs& r) {
    const Adapter adapter = personality_.adapter;
    const bool ega = video_.egaClass();
    switch (r.ah()) {
        case 0x00:
            setVideoMode(r.al());
            return;
        case 0x01:
            setCursorType(r.cx);
            return;
        case 0x02:
            setCursorPosition(r.bh(), r.dh(), r.dl());
            return;
        case 0x03: {
            r.dx = bdaWord(static_cast<std::uint16_t>(bda::kCursorPositions + 2 * (r.bh() & 7)));
            r.cx = bdaWord(bda::kCursorEnd);
            return;
        }
        case 0x06:
            scrollUp(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
            return;
        case 0x08: {
            const std::uint16_t position = bdaWord(bda::kCursorPositions);
            const std::uint32_t base = bdaByte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u;
            r.ax = readWord(base + static_cast<std::uint32_t>(
                                       (highByte(position) * bdaWord(bda::kColumns) +
                                        lowByte(position)) * 2));
            return;
        }
        case 0x09: {
            const std::uint16_t position =
                bdaWord(static_cast<std::uint16_t>(bda::kCursorPositions + 2 * (r.bh() & 7)));
            const int columns = bdaWord(bda::kColumns);
            const std::uint32_t base =
                (bdaByte(bda::kVideoMode) == 7 ? 0xB0000u : 0xB8000u) + bdaWord(bda::kPageStart);
            int cell = highByte(position) * columns + lowByte(position);
            const int end = textRows() * columns;
            for (int i = 0; i < r.cx && cell < end; ++i, ++cell) {
                writeWord(base + static_cast<std::uint32_t>(cell * 2), makeWord(r.bl(), r.al()));
            }
            return;
        }
        case 0x0E: {
            // Text printed like this is what a DOS program leaves for the prompt; it does not
            // count as taking over the display.
            const bool changed = displayChanged_;
            teletype(r.al(), 0, -1);
            displayChanged_ = changed;
            return;
        }
        case 0x0F:
            r.ax = makeWord(static_cast<std::uint8_t>(bdaWord(bda::kColumns)),
                            static_cast<std::uint8_t>(bdaByte(bda::kVideoMode) |
                                                      (bdaByte(bda::kEgaMisc) & 0x80)));
            r.setBh(bdaByte(bda::kActivePage));
            return;
        case 0x10:
            if (r.al() == 0x03 && ega) {
                const bool blink = r.bl() != 0;
                video_.setBlinkEnabled(blink);
                setBdaByte(bda::kModeSelect,
                           static_cast<std::uint8_t>((bdaByte(bda::kModeSelect) & ~0x20) |
                                                     (blink ? 0x20 : 0x00)));
                displayChanged_ = true;
            }
            return;
        case 0x11: {
            if (!ega) return;
            std::uint8_t function = r.al();
            if (adapter == Adapter::mcga && (function == 0x11 || function == 0x14)) {
                function = 0x04;  // the MCGA loads only
            }
            if (function == 0x30) {
                r.cx = bdaWord(bda::kCharHeight);
                r.setDl(bdaByte(bda::kRows));
                r.es = 0xC000;
                r.bp = static_cast<std::uint16_t>(r.bh() * 0x1000);
                return;
            }
            const bool recalculate = function >= 0x10 && function < 0x20;
            const int block = r.bl() & 7;
            switch (function & 0x0F) {
                case 0x00: {
                    std::vector<std::uint8_t> glyphs(static_cast<std::size_t>(r.cx) * r.bh());
                    for (std::size_t i = 0; i < glyphs.size(); ++i) {
                        glyphs[i] = readByte(FarPtr{static_cast<std::uint16_t>(r.bp + i), r.es}.linear());
                    }
                    video_.loadFont(glyphs.data(), r.cx, r.dx, r.bh(), block);
                    if (recalculate) {
                        const int height = r.bh();
                        const int scanLines = adapter == Adapter::ega ? 350 : 400;
                        video_.setCharHeight(height, scanLines / height);
                        setBdaByte(bda::kRows, static_cast<std::uint8_t>(scanLines / height - 1));
                        setBdaWord(bda::kCharHeight, static_cast<std::uint16_t>(height));
                    }
                    return;
                }
                case 0x01: loadRomFont(14, block, recalculate); return;
                case 0x02: loadRomFont(8, block, recalculate); return;
                case 0x03: video_.selectCharacterMaps(r.bl()); return;
                case 0x04:
                    if (adapter == Adapter::ega) return;  // the EGA has no 8x16 font
                    loadRomFont(16, block, recalculate);
                    return;
                default:
                    break;
            }
            return;
        }
        case 0x12:
            if (r.bl() == 0x10 && ega) {
                r.setBh(bdaWord(bda::kCrtcPort) == 0x3B4 ? 1 : 0);
                r.setBl(adapter == Adapter::mcga ? 0x00 : 0x03);
                r.setCh(0);
                r.setCl(static_cast<std::uint8_t>(bdaByte(bda::kEgaSwitches) & 0x0F));
            }
            return;
        case 0x13:
            if (r.al() <= 3) {
                const std::uint8_t page = r.bh();
                const std::uint16_t saved = bdaWord(
                    static_cast<std::uint16_t>(bda::kCursorPositions + 2 * (page & 7)));
                setCursorPosition(page, r.dh(), r.dl());
                const bool alternate = (r.al() & 2) != 0;
                for (std::uint16_t i = 0; i < r.cx; ++i) {
                    const FarPtr at{static_cast<std::uint16_t>(r.bp + (alternate ? i * 2 : i)), r.es};
                    const std::uint8_t ch = readByte(at.linear());
                    const int attribute = alternate
                        ? readByte(FarPtr{static_cast<std::uint16_t>(at.offset + 1), r.es}.linear())
                        : r.bl();
                    const bool control = ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
                    teletype(ch, page, control ? -1 : attribute);
                }
                if (!(r.al() & 1)) {
                    setCursorPosition(page, highByte(saved), lowByte(saved));
                }
            }
            return;
        case 0x1A:
            if (r.al() == 0x00) {
                if (adapter == Adapter::vga) {
                    r.setAl(0x1A);
                    r.bx = 0x0008;
                } else if (adapter == Adapter::vgaMono) {
                    r.setAl(0x1A);
                    r.bx = 0x0007;
                } else if (adapter == Adapter::mcga) {
                    r.setAl(0x1A);
                    r.bx = 0x000C;
                }
            }
            return;
        default:
            return;
    }
}

}  // namespace qx2
