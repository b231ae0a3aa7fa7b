// The video BIOS as the program relies on it.
#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "platform/rom_fonts.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

// The page is read back through the fixture after each step, so the checks in this test build on
// the cells and the cursor that the earlier calls left behind.
TEST(VideoBios, TeletypeHandlesControlCharactersAndScrollsAtTheLastRow) {
    MachineFixture pc;
    pc.video(0x0003);
    pc.video(0x0200, 0, 0, 0x0005);  // row 0, column 5
    // Cell by cell: a lands at 0,5; LF goes to 1,6; b takes that cell; CR returns to 1,0; c is
    // written there; BS steps back onto it and z replaces it, which leaves the cursor at 1,1. The
    // inner cast keeps a negative char from spreading ones into AH.
    for (char c : std::string("a\nb\rc\x08z")) pc.video(static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c)));
    EXPECT_EQ(pc.charAt(0, 5), 'a');
    EXPECT_EQ(pc.charAt(1, 6), 'b');  // LF keeps the column
    EXPECT_EQ(pc.charAt(1, 0), 'z');  // CR, c, BS, z overwrote c
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{1, 1}));

    // At the last row a line feed scrolls; the new row takes the cursor cell's attribute.
    pc.machine.writeByte(0xB8000u + (24 * 80 + 3) * 2 + 1, 0x1E);
    // Q replaces the z in row 1, so finding it in row 0 later can only come from the scroll.
    pc.machine.writeByte(0xB8000u + (1 * 80) * 2, 'Q');
    pc.video(0x0200, 0, 0, 0x1803);  // row 24, column 3
    pc.video(0x0E0A);
    EXPECT_EQ(pc.charAt(0, 0), 'Q');  // row 1 moved up to row 0
    // Column 40 is far from the cursor's column 3: the attribute must fill the whole new row, not
    // just the cell below the cursor.
    EXPECT_EQ(pc.attrAt(24, 40), 0x1E);
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{24, 3}));
    // A character written in the last column wraps and scrolls too.
    pc.video(0x0200, 0, 0, 0x184F);
    // 184Fh is row 24, column 79. After the A the cursor would stand at column 80, so it goes to
    // column 0 of the next row, and the scroll that follows carries the A up to row 23.
    pc.video(0x0E41);
    EXPECT_EQ(pc.charAt(23, 79), 'A');
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{24, 0}));
}

TEST(VideoBios, WriteStringUsesTheAttributeAndMovesTheCursor) {
    MachineFixture pc;
    pc.video(0x0003);
    const char text[] = "Hi\nyo";
    // The terminating zero is left out: the call takes its length from CX, which is 5 here, and
    // would write a zero like any other character.
    for (std::size_t i = 0; i < sizeof text - 1; ++i) {
        // Linear 600h is 0060:0000, the address ES:BP names below; the two must change together.
        pc.machine.writeByte(0x600u + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(text[i]));
    }
    Regs r;
    // AL=01h means plain characters with one attribute from BL, and a cursor that follows the
    // text. H and i take 3,4 and 3,5, LF goes to 4,6, and y and o leave the cursor at 4,8.
    r.ax = 0x1301;
    r.bx = 0x001F;
    r.cx = 5;
    r.dx = 0x0304;  // row 3, column 4
    r.es = 0x0060;
    r.bp = 0;
    // The string's address travels in ES:BP, so the call is made with a full register set instead
    // of the AX to DX values handed to pc.video elsewhere.
    platform::interrupt(0x10, r);
    EXPECT_EQ(pc.charAt(3, 4), 'H');
    EXPECT_EQ(pc.attrAt(3, 5), 0x1F);
    EXPECT_EQ(pc.charAt(4, 6), 'y');  // LF moved down in the same column
    EXPECT_EQ(pc.attrAt(4, 7), 0x1F);
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{4, 8}));
}

TEST(VideoBios, ScrollClearAndWriteCells) {
    MachineFixture pc;
    pc.video(0x0003);
    pc.video(0x0600, 0x4E00, 0x0102, 0x0305);  // clear rows 1-3, columns 2-5 to 4Eh
    EXPECT_EQ(pc.attrAt(1, 2), 0x4E);
    EXPECT_EQ(pc.attrAt(3, 5), 0x4E);
    // Column 6 and row 0 lie just outside the window, so these two checks catch a clear that runs
    // one cell too far; the corners above show that both limits are inclusive.
    EXPECT_EQ(pc.attrAt(3, 6), 0x07);
    EXPECT_EQ(pc.attrAt(0, 2), 0x07);

    pc.video(0x0200, 0, 0, 0x024E);  // row 2, column 78
    // The count runs on through the cells: 2 * 80 + 78 is cell 238, and five cells reach 242,
    // which is row 3, column 2.
    pc.video(0x092A, 0x0071, 5);     // five '*' in 71h continue on row 3
    EXPECT_EQ(pc.charAt(2, 78), '*');
    EXPECT_EQ(pc.charAt(2, 79), '*');
    EXPECT_EQ(pc.charAt(3, 2), '*');
    EXPECT_EQ(pc.charAt(3, 3), ' ');
    EXPECT_EQ(pc.attrAt(3, 0), 0x71);
    EXPECT_EQ(pc.cursor(), (std::pair<int, int>{2, 78}));  // the cursor stays
}

TEST(VideoBios, CursorShapeHidesAndReadsBack) {
    MachineFixture pc;
    pc.video(0x0003);
    // Bit 5 of CH hides the cursor, whatever its start and end lines are.
    pc.video(0x0100, 0, 0x2000);
    EXPECT_TRUE(pc.machine.video().cursorDisabled());
    EXPECT_EQ(pc.video(0x0300).cx, 0x2000);
    pc.video(0x0100, 0, 0x0607);
    EXPECT_FALSE(pc.machine.video().cursorDisabled());
    // On a VGA with 16-line cells the controller gets scaled lines for this shape, so the value
    // read back has to be the one the program passed, not the registers.
    EXPECT_EQ(pc.video(0x0300).cx, 0x0607);
}

TEST(VideoBios, ModeSetRestoresPaletteFontAndDataArea) {
    MachineFixture pc;
    auto& video = pc.machine.video();
    // Three kinds of state are spoiled first: a DAC entry, a palette register and one line of the
    // glyph for A. Without that, the checks could pass on values that were there from the start.
    video.dac[7] = {1, 2, 3};
    video.attribute[6] = 0x06;
    video.planes[2][0x41 * 32 + 3] = 0xAA;
    pc.video(0x0003);
    EXPECT_EQ(video.dac[7], (std::array<std::uint8_t, 3>{0x2A, 0x2A, 0x2A}));
    EXPECT_EQ(video.dac[20], (std::array<std::uint8_t, 3>{0x2A, 0x15, 0x00}));
    EXPECT_EQ(video.dac[56], (std::array<std::uint8_t, 3>{0x15, 0x15, 0x15}));
    // Colour 6 goes through this register to DAC entry 14h, which is 20, the brown checked above.
    EXPECT_EQ(video.attribute[6], 0x14);
    EXPECT_EQ(video.attribute[0x10], 0x0C);
    EXPECT_EQ(video.attribute[0x13], 0x08);
    for (int line = 0; line < 16; ++line) {
        EXPECT_EQ(video.planes[2][0x41 * 32 + static_cast<unsigned>(line)], kRomFont8x16[0x41 * 16 + line]);
    }
    EXPECT_EQ(pc.machine.bdaByte(bda::kVideoMode), 3);
    EXPECT_EQ(pc.machine.bdaWord(bda::kColumns), 80);
    // The page size is 4096 bytes, more than the 80 * 25 * 2 = 4000 that the cells fill.
    EXPECT_EQ(pc.machine.bdaWord(bda::kPageSize), 0x1000);
    EXPECT_EQ(pc.machine.bdaWord(bda::kCrtcPort), 0x3D4);
    // This byte holds the number of the last row, not the count of rows.
    EXPECT_EQ(pc.machine.bdaByte(bda::kRows), 24);
    EXPECT_EQ(pc.machine.bdaWord(bda::kCharHeight), 16);
    EXPECT_EQ(pc.charAt(0, 0), ' ');
    EXPECT_EQ(pc.attrAt(0, 0), 0x07);
}

TEST(VideoBios, FontLoadsRecalculateRows) {
    struct Case {
        Adapter adapter;
        std::uint16_t function;
        int rows;
        int height;
    };
    // Where rows are recalculated, they are the whole cells that fit the scan lines: 400 / 14
    // gives 28 on a VGA and 350 / 8 gives 43 on an EGA, with the remainder dropped.
    const Case cases[] = {
        {Adapter::vga, 0x1112, 50, 8},
        {Adapter::vga, 0x1114, 25, 16},
        {Adapter::vga, 0x1111, 28, 14},
        {Adapter::ega, 0x1112, 43, 8},
        {Adapter::ega, 0x1111, 25, 14},
        {Adapter::ega, 0x1114, 25, 14},   // no 8x16 font: nothing changes
        {Adapter::mcga, 0x1112, 50, 8},
        {Adapter::mcga, 0x1111, 25, 16},  // no 8x14 font and no recalculation: its 8x16 font
        {Adapter::mcga, 0x1114, 25, 16},
    };
    for (const Case& c : cases) {
        MachineFixture pc(c.adapter);
        pc.video(0x0003);
        pc.video(c.function, 0);
        SCOPED_TRACE(::testing::Message() << adapterName(c.adapter) << " " << std::hex << c.function);
        EXPECT_EQ(pc.machine.bdaByte(bda::kRows), c.rows - 1);
        EXPECT_EQ(pc.machine.bdaWord(bda::kCharHeight), c.height);
        // The height is checked in the data area, in the adapter and in the answer of 1130h,
        // because programs may consult any of them and they must agree.
        EXPECT_EQ(pc.machine.video().characterHeight(), c.height);
        const Regs info = pc.video(0x1130);
        EXPECT_EQ(info.dl(), c.rows - 1);
        EXPECT_EQ(info.cx, c.height);
    }
}

TEST(VideoBios, OnlyTheTeletypeLeavesTheDisplayAsDosLeftIt) {
    // What DOS's console prints is what a program leaves for the prompt; everything else takes
    // the display over (and a window opens for it).
    struct Case {
        const char* what;
        void (*call)(Machine&);
        bool changed;
    };
    const Case cases[] = {
        {"teletype, scrolling too", [](Machine& m) {
             // Thirty line feeds exceed the 25 rows, so the page scrolls wherever the cursor
             // started.
             for (int i = 0; i < 30; ++i) m.videoBios().writeTeletype('\n');
         }, false},
        {"cursor position and shape", [](Machine& m) {
             m.videoBios().setCursorPosition(0, 5, 5);
             m.videoBios().setCursorShape(0x0607);
         }, false},
        {"characters with attributes", [](Machine& m) { m.videoBios().writeCharAttr(0, 'x', 0x1F, 3); }, true},
        {"a string", [](Machine& m) {
             // Linear 5000h is segment 0500h, offset 0, the address given to writeString.
             m.conventional(0x5000)[0] = 'A';
             m.videoBios().writeString(0, 1, 1, FarPtr{0, 0x0500}, 1,
                                       VideoBios::StringLayout::characters, 0x07, false);
         }, true},
        {"a scroll", [](Machine& m) { m.videoBios().scrollUp(0, 0x07, 0, 0, 24, 79); }, true},
        {"a mode set", [](Machine& m) { m.videoBios().setMode(0x03); }, true},
        {"the blink bit", [](Machine& m) { m.videoBios().setBlink(false); }, true},
        {"display memory", [](Machine& m) { m.writeByte(0xB8000, 'x'); }, true},
        {"an adapter register", [](Machine& m) { m.outPort(0x3D4, 0x0A); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture pc;
        // The flag must be clear before the call, or the cases that expect a change would prove
        // nothing.
        ASSERT_FALSE(pc.machine.displayChangedSinceStart());  // DOS's own mode set and prompt
        c.call(pc.machine);
        EXPECT_EQ(pc.machine.displayChangedSinceStart(), c.changed);
    }
}

TEST(VideoBios, DisplayIdentificationPerAdapter) {
    struct Case {
        Adapter adapter;
        bool egaInfo;         // AH=12h BL=10h changes BL
        std::uint8_t egaBh;   // colour 0 / mono 1 in the mode at start
        bool combination;     // AX=1A00h answers AL=1Ah
        std::uint8_t code;    // active display code
    };
    const Case cases[] = {
        {Adapter::vga, true, 0, true, 0x08},   {Adapter::vgaMono, true, 1, true, 0x07},
        {Adapter::ega, true, 0, false, 0},     {Adapter::mcga, true, 0, true, 0x0C},
        {Adapter::cga, false, 0, false, 0},    {Adapter::mda, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        MachineFixture pc(c.adapter);
        SCOPED_TRACE(adapterName(c.adapter));
        // BL carries the subfunction 10h in and the memory size out, so a BL that is still 10h
        // shows that nobody answered.
        const Regs info = pc.video(0x1200, 0x0010);
        EXPECT_EQ(info.bl() != 0x10, c.egaInfo);
        if (c.egaInfo) {
            EXPECT_EQ(info.bh(), c.egaBh);
        }
        const Regs dcc = pc.video(0x1A00);
        EXPECT_EQ(dcc.al() == 0x1A, c.combination);
        // BL holds a display code only when AL came back as 1Ah; the EGA answers the call above
        // but not this one.
        if (c.combination) {
            EXPECT_EQ(dcc.bl(), c.code);
        }
    }
}

}  // namespace
}  // namespace qx2
