// The video BIOS alone: its typed calls and its register decoding over an adapter, a data area
// and memory of its own, with no machine around it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/video_bios.h"

namespace qx2 {
namespace {

// Memory as the processor sees it, display memory decoded by the adapter.
struct VideoPc final : Bus {
    explicit VideoPc(Adapter kind) : adapter(kind), bios(kind, adapter, *this, data) {}

    using Bus::readByte;
    std::uint8_t readByte(std::uint32_t linear) const override {
        linear &= 0xFFFFF;
        if (linear >= 0xA0000 && linear < 0xC0000) return adapter.readMemory(linear);
        return memory[linear];
    }
    void writeByte(std::uint32_t linear, std::uint8_t value) override {
        linear &= 0xFFFFF;
        if (linear >= 0xA0000 && linear < 0xC0000) {
            adapter.writeMemory(linear, value);
        } else if (linear < 0xA0000) {
            memory[linear] = value;
        }
    }

    Regs call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
        Regs r{.ax = ax, .bx = bx, .cx = cx, .dx = dx};
        bios.handleInterrupt(r);
        return r;
    }
    std::uint16_t cell(int row, int column) const {
        return readWord(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2));
    }

    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0xA0000, 0);
    BiosDataArea data{memory.data() + bda::kLinear};
    VideoAdapter adapter;
    VideoBios bios;
};

TEST(VideoBiosAlone, EachAdapterSetsOnlyTheModesItHas) {
    struct Case {
        Adapter adapter;
        std::uint8_t request;
        int mode;  // -1: refused, nothing changes
        std::uint16_t crtcPort;
        int columns;
    };
    const Case cases[] = {
        {Adapter::vga, 0x00, 0x03, 0x3D4, 80},
        {Adapter::vga, 0x02, 0x03, 0x3D4, 80},
        {Adapter::vga, 0x07, 0x07, 0x3B4, 80},
        {Adapter::vga, 0x13, 0x13, 0x3D4, 40},
        {Adapter::vga, 0x04, -1, 0, 0},
        {Adapter::vga, 0x12, -1, 0, 0},
        {Adapter::vgaMono, 0x03, 0x03, 0x3D4, 80},
        {Adapter::mcga, 0x13, 0x13, 0x3D4, 40},
        {Adapter::ega, 0x13, -1, 0, 0},
        {Adapter::cga, 0x07, 0x03, 0x3D4, 80},
        {Adapter::cga, 0x13, -1, 0, 0},
        {Adapter::mda, 0x03, 0x07, 0x3B4, 80},
        {Adapter::mda, 0x13, 0x07, 0x3B4, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << adapterName(c.adapter) << " mode " << std::hex << int{c.request});
        VideoPc pc(c.adapter);
        pc.data.setByte(bda::kVideoMode, 0x55);  // what was there before
        pc.bios.setMode(c.request);
        EXPECT_EQ(pc.bios.modeSetSinceStart(), c.mode >= 0);
        if (c.mode < 0) {
            EXPECT_EQ(pc.data.byte(bda::kVideoMode), 0x55);
            continue;
        }
        EXPECT_EQ(pc.data.byte(bda::kVideoMode), c.mode);
        EXPECT_EQ(pc.data.word(bda::kCrtcPort), c.crtcPort);
        EXPECT_EQ(pc.data.word(bda::kColumns), c.columns);
        const Regs state = pc.call(0x0F00);
        EXPECT_EQ(state.al(), c.mode);
        EXPECT_EQ(state.ah(), c.columns);
    }
}

TEST(VideoBiosAlone, BitSevenOfTheModeKeepsDisplayMemory) {
    VideoPc pc(Adapter::vga);
    pc.bios.setMode(0x03);
    pc.writeWord(0xB8000, makeWord(0x1E, 'k'));
    pc.bios.setMode(0x83);
    EXPECT_EQ(pc.cell(0, 0), makeWord(0x1E, 'k'));
    EXPECT_EQ(pc.call(0x0F00).al(), 0x83);  // reported back with the mode
    pc.bios.setMode(0x03);
    EXPECT_EQ(pc.cell(0, 0), makeWord(0x07, ' '));
    EXPECT_EQ(pc.call(0x0F00).al(), 0x03);
}

TEST(VideoBiosAlone, OnlyTheActivePageMovesTheHardwareCursor) {
    VideoPc pc(Adapter::vga);
    pc.bios.setMode(0x03);
    pc.call(0x0200, 0x0000, 0, 0x0A05);  // page 0: row 10, column 5
    EXPECT_EQ(pc.adapter.cursorLocation(), 10 * 80 + 5);
    pc.call(0x0200, 0x0100, 0, 0x0307);  // page 1 keeps its own position
    EXPECT_EQ(pc.adapter.cursorLocation(), 10 * 80 + 5);
    EXPECT_EQ(pc.call(0x0300, 0x0100).dx, 0x0307);
    EXPECT_EQ(pc.call(0x0300, 0x0000).dx, 0x0A05);
}

TEST(VideoBiosAlone, CgaCursorShapesAreScaledToTheCell) {
    struct Case {
        Adapter adapter;
        std::uint16_t shape;
        int start, end;  // the CRT controller's cursor lines
        bool hidden;
    };
    const Case cases[] = {
        {Adapter::vga, 0x0607, 12, 15, false},  // 16-line cell: lines 6-7 of 8 become 12-15
        {Adapter::vga, 0x0007, 0, 15, false},
        {Adapter::vga, 0x000D, 0, 13, false},  // already in cell lines: left as it is
        {Adapter::ega, 0x0607, 6, 7, false},   // 14-line cell: less than twice 8, kept
        {Adapter::cga, 0x0607, 6, 7, false},   // no emulation
        {Adapter::vga, 0x2607, 0, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << adapterName(c.adapter) << " shape " << std::hex << c.shape);
        VideoPc pc(c.adapter);
        pc.bios.setMode(0x03);
        pc.call(0x0100, 0, c.shape);
        EXPECT_EQ(pc.adapter.cursorDisabled(), c.hidden);
        EXPECT_EQ(pc.adapter.cursorStartLine(), c.start);
        EXPECT_EQ(pc.adapter.cursorEndLine(), c.end);
        EXPECT_EQ(pc.call(0x0300).cx, c.shape);  // read back as the program set it
    }
}

TEST(VideoBiosAlone, AStringOfPairsKeepsEachAttributeAndCanLeaveTheCursor) {
    VideoPc pc(Adapter::vga);
    pc.bios.setMode(0x03);
    pc.call(0x0200, 0, 0, 0x0001);  // the cursor at row 0, column 1
    const std::uint8_t text[] = {'o', 0x4F, 'k', 0x1A, '\r', 0x77, '!', 0x02};
    for (std::size_t i = 0; i < sizeof text; ++i) pc.memory[0x700 + i] = text[i];
    Regs r;
    r.ax = 0x1302;  // pairs, the cursor left where it was
    r.cx = 4;
    r.dx = 0x0546;  // row 5, column 70
    r.es = 0x0070;
    r.bp = 0;
    pc.bios.handleInterrupt(r);
    EXPECT_EQ(pc.cell(5, 70), makeWord(0x4F, 'o'));
    EXPECT_EQ(pc.cell(5, 71), makeWord(0x1A, 'k'));
    EXPECT_EQ(pc.cell(5, 0), makeWord(0x02, '!'));   // after the carriage return
    EXPECT_EQ(pc.cell(5, 72), makeWord(0x07, ' '));  // a control character writes nothing
    EXPECT_EQ(pc.call(0x0300).dx, 0x0001);
}

TEST(VideoBiosAlone, FontCallsChangeNothingWhereTheyCannotApply) {
    struct Case {
        const char* what;
        Adapter adapter;
        std::uint16_t ax;
        std::uint16_t bx;  // BH: the glyph height of a user font
    };
    const Case cases[] = {
        {"a font of no lines", Adapter::vga, 0x1110, 0x0000},
        {"a font taller than any cell", Adapter::vga, 0x1110, 0x2100},
        {"a user font on a CGA", Adapter::cga, 0x1110, 0x0800},
        {"a ROM font on an MDA", Adapter::mda, 0x1112, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoPc pc(c.adapter);
        pc.bios.setMode(0x03);
        const auto plane = pc.adapter.planes[2];
        const auto crtc = pc.adapter.crtc;
        const std::uint8_t rows = pc.data.byte(bda::kRows);
        const std::uint16_t height = pc.data.word(bda::kCharHeight);
        pc.call(c.ax, c.bx, 256);
        EXPECT_EQ(pc.adapter.planes[2], plane);
        EXPECT_EQ(pc.adapter.crtc, crtc);
        EXPECT_EQ(pc.data.byte(bda::kRows), rows);
        EXPECT_EQ(pc.data.word(bda::kCharHeight), height);
    }
    // Without the EGA's BIOS the font information call answers nothing.
    VideoPc cga(Adapter::cga);
    const Regs info = cga.call(0x1130, 0x0200, 0x1234, 0x5678);
    EXPECT_EQ(info.cx, 0x1234);
    EXPECT_EQ(info.dx, 0x5678);
}

}  // namespace
}  // namespace qx2
