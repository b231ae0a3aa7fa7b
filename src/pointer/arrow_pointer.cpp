// The arrow pointer on EGA and VGA: a block of up to 3x3 cells is re-coded to the nine reserved
// characters 208-216, and their glyphs in font memory (plane 2) are rewritten on every move to
// show the covered characters with the arrow painted over them at the exact pixel offset.
#include "pointer/arrow_pointer.h"

#include "platform/platform.h"
#include "pointer/mouse.h"

namespace qx2 {
namespace {

constexpr std::uint16_t kFontSegment = 0xA000;
constexpr std::uint16_t kSequencer = 0x3C4;
constexpr std::uint16_t kGraphicsController = 0x3CE;
constexpr int kBlockCells = 3;
static_assert(kBlockCells * kBlockCells == kPointerCodeCount);
constexpr int kMaskRows = 16;
constexpr int kGlyphRowsSize = 72;  // three cell rows of up to 24 scan lines

// Bit 31 is the leftmost pixel; the tip of the arrow is the top-left pixel.
constexpr std::uint32_t kPointerAndMask[kMaskRows] = {
    0x3FFFFFFF, 0x1FFFFFFF, 0x0FFFFFFF, 0x07FFFFFF, 0x03FFFFFF, 0x01FFFFFF,
    0x00FFFFFF, 0x007FFFFF, 0x003FFFFF, 0x007FFFFF, 0x01FFFFFF, 0x10FFFFFF,
    0xB0FFFFFF, 0xF87FFFFF, 0xF87FFFFF, 0xFCFFFFFF,
};
constexpr std::uint32_t kPointerOrMask[kMaskRows] = {
    0x00000000, 0x40000000, 0x60000000, 0x70000000, 0x78000000, 0x7C000000,
    0x7E000000, 0x7F000000, 0x7F800000, 0x7F000000, 0x7C000000, 0x46000000,
    0x06000000, 0x03000000, 0x03000000, 0x00000000,
};

struct ArrowState {
    std::uint8_t savedCodes[kBlockCells * kBlockCells];
    std::uint16_t savedColumn, savedRow;
    std::uint32_t glyphRows[kGlyphRowsSize];
};

ArrowState arrow{};

// Writes each (register index, value) pair as one 16-bit OUT, with interrupts held off so that
// no handler sees the adapter half switched.
struct RegisterWrite {
    std::uint16_t port;
    std::uint8_t index;
    std::uint8_t value;
};

template <std::size_t N>
void writeRegisters(const RegisterWrite (&writes)[N]) {
    const bool enabled = platform::interruptsEnabled();
    platform::disableInterrupts();
    for (const RegisterWrite& w : writes) {
        platform::outPortWord(w.port, makeWord(w.value, w.index));
    }
    platform::restoreInterruptFlag(enabled);
}

constexpr RegisterWrite kFontAccess[] = {
    {kSequencer, 0x04, 0x07},           // memory mode: sequential, all of plane memory
    {kGraphicsController, 0x04, 0x02},  // read map: plane 2
    {kGraphicsController, 0x05, 0x00},  // mode: no odd/even
    {kGraphicsController, 0x06, 0x04},  // memory at A000h, 64 KB
};

constexpr RegisterWrite kTextAccess[] = {
    {kSequencer, 0x02, 0x03},           // map mask: planes 0 and 1
    {kSequencer, 0x04, 0x03},           // memory mode: odd/even
    {kGraphicsController, 0x04, 0x00},  // read map: plane 0
    {kGraphicsController, 0x05, 0x10},  // mode: odd/even
    {kGraphicsController, 0x06, 0x0E},  // memory at B800h, chained
};

std::uint16_t glyphOffset(std::uint8_t code, int line) {
    return static_cast<std::uint16_t>(code * 32 + line);
}

}  // namespace

std::uint16_t graphicalPointerAvailable() {
    Regs dcc;
    dcc.ax = 0x1A00;
    platform::interrupt(0x10, dcc);
    if (dcc.ah() != 0x1A && (dcc.bl() == 0x07 || dcc.bl() == 0x08)) return 1;
    // An MCGA (display codes 0Ah-0Ch) keeps its character generator out of the processor's
    // reach: the arrow's glyphs cannot be written there, whatever the EGA test says.
    if (dcc.al() == 0x1A && dcc.bl() >= 0x0A && dcc.bl() <= 0x0C) return 0;

    Regs ega;
    ega.setAh(0x12);
    ega.setBl(0x10);
    platform::interrupt(0x10, ega);
    return ega.bl() != 0x10 ? 1 : 0;
}

void pointerCells(std::uint16_t mode) {
    const MouseState& m = mouseState;
    std::uint16_t column = m.column;
    std::uint16_t row = m.row;
    if (mode == CELLS_RESTORE) {
        column = arrow.savedColumn;
        row = arrow.savedRow;
    } else if (mode == CELLS_SAVE) {
        arrow.savedColumn = column;
        arrow.savedRow = row;
    }
    // Clipped at the right and bottom edges (unsigned, as the block never starts off-screen).
    std::uint16_t width = static_cast<std::uint16_t>(m.columns - column);
    std::uint16_t height = static_cast<std::uint16_t>(m.rows - row);
    if (width > kBlockCells) width = kBlockCells;
    if (height > kBlockCells) height = kBlockCells;

    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int index = kBlockCells * r + c;
            const auto offset =
                static_cast<std::uint16_t>(((row + r) * m.columns + column + c) * 2);
            switch (mode) {
                case CELLS_RESTORE:
                    platform::pokeByte(m.pointerSegment, offset, arrow.savedCodes[index]);
                    break;
                case CELLS_PLACE:
                    platform::pokeByte(m.pointerSegment, offset,
                                       static_cast<std::uint8_t>(kFirstPointerCode + index));
                    break;
                case CELLS_SAVE:
                    arrow.savedCodes[index] = platform::peekByte(m.pointerSegment, offset);
                    break;
                default:
                    break;
            }
        }
    }
}

void drawPointer() {
    const MouseState& m = mouseState;
    const int height = m.charHeight;
    pointerCells(CELLS_SAVE);
    writeRegisters(kFontAccess);

    // The covered glyphs, three to a work row: left cell in bits 31-24, middle 23-16, right
    // 15-8. All nine are read, also those the clipping leaves off the screen.
    std::uint8_t glyphs[kBlockCells][32];
    for (int k = 0; k < kBlockCells; ++k) {
        const std::uint8_t* codes = &arrow.savedCodes[kBlockCells * k];
        for (int c = 0; c < kBlockCells; ++c) {
            platform::copyFromMemory(glyphs[c], FarPtr{glyphOffset(codes[c], 0), kFontSegment},
                                     static_cast<std::size_t>(height));
        }
        for (int line = 0; line < height; ++line) {
            arrow.glyphRows[k * height + line] = (std::uint32_t{glyphs[0][line]} << 24) |
                                                 (std::uint32_t{glyphs[1][line]} << 16) |
                                                 (std::uint32_t{glyphs[2][line]} << 8);
        }
    }

    const unsigned shift = m.pixelX & 7u;
    const unsigned start = height ? m.pixelY % static_cast<unsigned>(height) : 0;
    // The pixels left of the arrow inside the left cell stay as they are.
    const std::uint32_t keepLeft = static_cast<std::uint32_t>(0xFF000000u << (8 - shift));
    for (unsigned i = 0; i < kMaskRows; ++i) {
        arrow.glyphRows[start + i] &= (kPointerAndMask[i] >> shift) | keepLeft;
    }
    for (unsigned i = 0; i < kMaskRows; ++i) {
        arrow.glyphRows[start + i] |= kPointerOrMask[i] >> shift;
    }

    // Writes reach plane 2 only.
    platform::outPortWord(kSequencer, makeWord(0x04, 0x02));
    for (int k = 0; k < kBlockCells; ++k) {
        for (int line = 0; line < height; ++line) {
            const std::uint32_t composed = arrow.glyphRows[k * height + line];
            glyphs[0][line] = static_cast<std::uint8_t>(composed >> 24);
            glyphs[1][line] = static_cast<std::uint8_t>(composed >> 16);
            glyphs[2][line] = static_cast<std::uint8_t>(composed >> 8);
        }
        for (int c = 0; c < kBlockCells; ++c) {
            const auto code = static_cast<std::uint8_t>(kFirstPointerCode + kBlockCells * k + c);
            platform::copyToMemory(FarPtr{glyphOffset(code, 0), kFontSegment}, glyphs[c],
                                   static_cast<std::size_t>(height));
        }
    }

    writeRegisters(kTextAccess);
    pointerCells(CELLS_PLACE);
}

void resetArrowPointer() { arrow = ArrowState{}; }

}  // namespace qx2
