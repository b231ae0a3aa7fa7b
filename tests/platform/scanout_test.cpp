// The monitor picture made from the adapter's state.
#include <gtest/gtest.h>

#include <algorithm>

#include "machine_fixture.h"
#include "platform/rom_fonts.h"
#include "platform/scanout.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

struct Screen : MachineFixture {
    explicit Screen(Adapter adapter = Adapter::vga) : MachineFixture(adapter) { video(0x0003); }
    void put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
        machine.writeWord(0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2), makeWord(attr, ch));
    }
    Picture shoot() {
        machine.clock().spend(machine.video().timing().frame);  // past a latch point
        machine.video().advanceTo(machine.now());
        return scanOut(machine.video(), false, 0);
    }
    static std::uint32_t pixel(const Picture& p, int x, int y) {
        return p.pixels[static_cast<std::size_t>(y * p.width + x)];
    }
};

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

TEST(ScanOut, VgaTextIsNineDotCellsWithLineGraphicsJoined) {
    Screen s;
    s.video(0x1003, 0);  // bright backgrounds
    s.put(0, 0, 0xC4, 0x0F);  // horizontal line: the ninth dot repeats the eighth
    s.put(0, 1, 'A', 0x0F);   // a letter: the ninth dot is background
    s.put(1, 0, ' ', 0xF0);   // bright white background
    const Picture p = s.shoot();
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    int lineRow = -1;
    for (int y = 0; y < 16; ++y) {
        if (kRomFont8x16[0xC4 * 16 + y] == 0xFF) lineRow = y;
    }
    ASSERT_GE(lineRow, 0);
    EXPECT_EQ(Screen::pixel(p, 8, lineRow), kWhite);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(Screen::pixel(p, 9 + 8, y), kBlack) << y;
    EXPECT_EQ(Screen::pixel(p, 4, 16 + 8), kWhite);
}

TEST(ScanOut, PaletteAndDacDecideTheColour) {
    Screen s;
    s.put(0, 0, ' ', 0x10);  // blue background
    platform::outPort(0x3C8, 1);
    for (int v : {63, 0, 0}) platform::outPort(0x3C9, static_cast<std::uint8_t>(v));
    EXPECT_EQ(Screen::pixel(s.shoot(), 3, 3), 0xFF0000u);
    platform::inPort(0x3DA);
    platform::outPort(0x3C0, 0x01);  // palette register 1 now points at DAC 7
    platform::outPort(0x3C0, 0x07);
    platform::outPort(0x3C0, 0x20);  // display back on
    EXPECT_EQ(Screen::pixel(s.shoot(), 3, 3), 0xAAAAAAu);
}

TEST(ScanOut, StartAddressPresetRowAndPanningMoveThePicture) {
    Screen s;
    s.put(1, 0, 0xDB, 0x0F);  // a full block at row 1
    const Picture before = s.shoot();
    EXPECT_EQ(Screen::pixel(before, 0, 16), kWhite);
    platform::outPortWord(0x3D4, 0x500D);  // start address 80: row 1 at the top
    Picture p = s.shoot();
    EXPECT_EQ(Screen::pixel(p, 0, 0), kWhite);
    platform::outPortWord(0x3D4, 0x0008 | (3 << 8));  // preset row scan 3
    p = s.shoot();
    EXPECT_EQ(Screen::pixel(p, 0, 12), kWhite);
    EXPECT_EQ(Screen::pixel(p, 0, 13), kBlack);
    platform::inPort(0x3DA);
    platform::outPort(0x3C0, 0x33);
    platform::outPort(0x3C0, 0x00);  // pel panning 0: one pixel left in 9-dot text
    p = s.shoot();
    EXPECT_EQ(Screen::pixel(p, 7, 0), kWhite);  // the block's ninth dot (DBh repeats its eighth)
    EXPECT_EQ(Screen::pixel(p, 8, 0), kBlack);  // the next cell's first dot
}

TEST(ScanOut, RegisterChangesShowOnlyAfterTheLatchPoint) {
    Screen s;
    s.put(1, 0, 0xDB, 0x0F);
    s.shoot();
    const Nanoseconds frame = s.machine.video().timing().frame;
    // Just after a retrace has begun, a new start address waits for the next one.
    s.machine.clock().idleUntil(s.machine.video().nextFrameStart(s.machine.now()) + frame / 100);
    platform::outPortWord(0x3D4, 0x500D);
    s.machine.video().advanceTo(s.machine.now());
    EXPECT_EQ(s.machine.video().latched.startAddress, 0);
    s.machine.clock().spend(frame);
    s.machine.video().advanceTo(s.machine.now());
    EXPECT_EQ(s.machine.video().latched.startAddress, 80);
}

TEST(ScanOut, Mode13hAndOtherAdapters) {
    {
        Screen s;
        s.video(0x0013);
        s.machine.writeByte(0xA0000 + 321, 15);
        const Picture p = s.shoot();
        ASSERT_EQ(p.width, 320);
        EXPECT_EQ(Screen::pixel(p, 1, 1), kWhite);
        EXPECT_EQ(Screen::pixel(p, 0, 0), kBlack);
    }
    struct Case {
        Adapter adapter;
        int width, height;
    };
    for (const Case c : {Case{Adapter::ega, 640, 350}, Case{Adapter::cga, 640, 200},
                         Case{Adapter::mda, 720, 350}, Case{Adapter::mcga, 640, 400}}) {
        Screen s(c.adapter);
        const Picture p = s.shoot();
        EXPECT_EQ(p.width, c.width) << adapterName(c.adapter);
        EXPECT_EQ(p.height, c.height) << adapterName(c.adapter);
    }
}

TEST(ScanOut, AnyBandOfLinesComesOutAsInTheWholePicture) {
    struct Case {
        const char* what;
        Adapter adapter;
        std::uint16_t mode;
        bool scrolled;  // start address, preset row and panning moved
    };
    for (const Case c : {Case{"vga text", Adapter::vga, 0x0003, false},
                         Case{"vga text scrolled and panned", Adapter::vga, 0x0003, true},
                         Case{"mode 13h", Adapter::vga, 0x0013, false},
                         Case{"ega text scrolled", Adapter::ega, 0x0003, true},
                         Case{"cga text", Adapter::cga, 0x0003, false},
                         Case{"mda text", Adapter::mda, 0x0007, false}}) {
        SCOPED_TRACE(c.what);
        Screen s(c.adapter);
        s.video(c.mode);
        for (std::uint32_t i = 0; i < 0x8000; ++i) {
            s.machine.video().planes[i & 3][i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
        }
        if (c.scrolled) {
            platform::outPortWord(0x3D4, 0x280D);             // start address 40
            platform::outPortWord(0x3D4, 0x0008 | (5 << 8));  // preset row scan 5
            platform::inPort(0x3DA);
            platform::outPort(0x3C0, 0x33);
            platform::outPort(0x3C0, 0x03);
        }
        const Picture whole = s.shoot();
        for (std::uint64_t frame : {0u, 8u, 16u}) {
            const Picture expected = scanOut(s.machine.video(), false, frame);
            // Bands of a few sizes, over the edges too, laid into a picture of another frame.
            for (const int size : {1, 7, 16, 1000}) {
                Picture banded = whole;
                std::fill(banded.pixels.begin(), banded.pixels.end(), 0x123456u);
                for (int first = -3; first < banded.height; first += size) {
                    scanOutLines(s.machine.video(), false, frame, first, size, banded);
                }
                ASSERT_EQ(banded.width, expected.width);
                ASSERT_EQ(banded.height, expected.height);
                EXPECT_TRUE(banded.pixels == expected.pixels) << "bands of " << size << ", frame " << frame;
            }
            // Tiles, a band's lines cut across in pieces that do not fall on cell edges.
            const DisplayFrame decoded = decodeDisplay(s.machine.video(), false, frame);
            for (const int dots : {1, 7, 100, 1000}) {
                Picture tiled = whole;
                std::fill(tiled.pixels.begin(), tiled.pixels.end(), 0x123456u);
                for (int first = -3; first < tiled.height; first += 16) {
                    for (int left = -2; left < tiled.width; left += dots) {
                        scanOutLines(decoded, first, 16, left, dots, tiled);
                    }
                }
                EXPECT_TRUE(tiled.pixels == expected.pixels) << "tiles " << dots << " dots wide, frame " << frame;
            }
            // A tile makes no line outside its band.
            Picture tile = expected;
            std::fill(tile.pixels.begin(), tile.pixels.end(), 0x123456u);
            scanOutLines(decoded, 20, 4, 30, 40, tile);
            for (int y = 0; y < tile.height; ++y) {
                const bool inside = y >= 20 && y < 24;
                const std::uint32_t* row = &tile.pixels[static_cast<std::size_t>(y * tile.width)];
                EXPECT_EQ(std::count(row, row + tile.width, 0x123456u) == tile.width, !inside) << "line " << y;
            }
        }
        // A picture of another size is made whole.
        Picture small;
        small.width = 8;
        small.height = 2;
        small.pixels.assign(16, 0);
        scanOutLines(s.machine.video(), false, 0, 0, 1, small);
        EXPECT_TRUE(small.pixels == scanOut(s.machine.video(), false, 0).pixels);
    }
}

}  // namespace
}  // namespace qx2
