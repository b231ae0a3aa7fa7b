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
constexpr int kColumnLines = 72;  // three cell rows of up to 24 scan lines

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
    // The block's glyphs a column of cells at a time, top cell first: the scan lines of each
    // column one under the other, as the arrow is painted over them.
    std::uint8_t columns[kBlockCells][kColumnLines];
};

// The arrow's masks as bytes for each column of the block, for each offset of the tip inside
// its cell: the AND mask with the covered pixels left of the tip kept, and the OR mask.
struct ColumnMasks {
    std::uint8_t keep[8][kBlockCells][kMaskRows];
    std::uint8_t paint[8][kBlockCells][kMaskRows];
};

constexpr ColumnMasks kColumnMasks = [] {
    ColumnMasks masks{};
    for (unsigned shift = 0; shift < 8; ++shift) {
        const std::uint32_t keepLeft = static_cast<std::uint32_t>(0xFF000000u << (8 - shift));
        for (unsigned i = 0; i < kMaskRows; ++i) {
            const std::uint32_t keep = (kPointerAndMask[i] >> shift) | keepLeft;
            const std::uint32_t paint = kPointerOrMask[i] >> shift;
            for (unsigned c = 0; c < kBlockCells; ++c) {
                masks.keep[shift][c][i] = static_cast<std::uint8_t>(keep >> (24 - 8 * c));
                masks.paint[shift][c][i] = static_cast<std::uint8_t>(paint >> (24 - 8 * c));
            }
        }
    }
    return masks;
}();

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

    // Read once: the stores below could be taken for changes of mouseState.
    const std::uint16_t segment = m.pointerSegment;
    const int columns = m.columns;
    for (int r = 0; r < height; ++r) {
        auto offset = static_cast<std::uint16_t>(((row + r) * columns + column) * 2);
        for (int c = 0; c < width; ++c, offset = static_cast<std::uint16_t>(offset + 2)) {
            const int index = kBlockCells * r + c;
            switch (mode) {
                case CELLS_RESTORE:
                    platform::pokeByte(segment, offset, arrow.savedCodes[index]);
                    break;
                case CELLS_PLACE:
                    platform::pokeByte(segment, offset,
                                       static_cast<std::uint8_t>(kFirstPointerCode + index));
                    break;
                case CELLS_SAVE:
                    arrow.savedCodes[index] = platform::peekByte(segment, offset);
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

    // The covered glyphs, row by row of the block. All nine are read, also those the clipping
    // leaves off the screen.
    FarPtr glyphs[kBlockCells * kBlockCells];
    std::uint8_t* lines[kBlockCells * kBlockCells];
    for (int k = 0; k < kBlockCells; ++k) {
        for (int c = 0; c < kBlockCells; ++c) {
            const int index = kBlockCells * k + c;
            glyphs[index] = FarPtr{glyphOffset(arrow.savedCodes[index], 0), kFontSegment};
            lines[index] = &arrow.columns[c][k * height];
        }
    }
    platform::copyBlocksFromMemory(lines, glyphs, kBlockCells * kBlockCells,
                                   static_cast<std::size_t>(height));

    // The arrow painted over them at the tip's pixel offset inside its cell.
    const unsigned shift = m.pixelX & 7u;
    const unsigned start = height ? m.pixelY % static_cast<unsigned>(height) : 0;
    for (int c = 0; c < kBlockCells; ++c) {
        std::uint8_t* covered = &arrow.columns[c][start];
        const std::uint8_t* keep = kColumnMasks.keep[shift][c];
        const std::uint8_t* paint = kColumnMasks.paint[shift][c];
        for (int i = 0; i < kMaskRows; ++i) {
            covered[i] = static_cast<std::uint8_t>((covered[i] & keep[i]) | paint[i]);
        }
    }

    // Writes reach plane 2 only. The glyphs of the pointer's own codes, in order.
    platform::outPortWord(kSequencer, makeWord(0x04, 0x02));
    for (int index = 0; index < kBlockCells * kBlockCells; ++index) {
        const auto code = static_cast<std::uint8_t>(kFirstPointerCode + index);
        glyphs[index] = FarPtr{glyphOffset(code, 0), kFontSegment};
    }
    platform::copyBlocksToMemory(glyphs, lines, kBlockCells * kBlockCells,
                                 static_cast<std::size_t>(height));

    writeRegisters(kTextAccess);
    pointerCells(CELLS_PLACE);
}

void resetArrowPointer() { arrow = ArrowState{}; }

}  // namespace qx2
