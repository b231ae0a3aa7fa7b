// The video adapter alone: which addresses its display memory answers at on each adapter, and
// how the sequencer and graphics controller settings route the processor's bytes to the planes.
#include "platform/video_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/display_frame.h"

namespace qx2 {
namespace {

void writeIndexed(VideoAdapter& video, std::uint16_t indexPort, std::uint8_t index,
                  std::uint8_t value) {
    video.writePort(indexPort, index, 0);
    video.writePort(static_cast<std::uint16_t>(indexPort + 1), value, 0);
}

TEST(VideoAdapter, TextMemoryAnswersWhereEachAdapterHasIt) {
    struct Case {
        Adapter adapter;
        int mode;
        std::uint32_t answers;  // an address of the text page
        std::uint32_t mirror;   // the same byte again, where the adapter has too little memory
        std::uint32_t silent;   // an address it does not answer at (reads FFh)
    };
    const Case cases[] = {
        {Adapter::vga, 3, 0xB8000, 0xB8000, 0xB0000},
        {Adapter::vgaMono, 7, 0xB0000, 0xB0000, 0xB8000},
        {Adapter::ega, 3, 0xB8000, 0xB8000, 0xA0000},
        {Adapter::mcga, 3, 0xB8000, 0xB8000, 0xB0000},
        {Adapter::cga, 3, 0xB8000, 0xBC000, 0xB0000},  // 16 KB
        {Adapter::mda, 7, 0xB0000, 0xB1000, 0xB8000},  // 4 KB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(adapterName(c.adapter));
        VideoAdapter video(c.adapter);
        video.programTextMode(c.mode, c.mode == 7 ? 14 : 16, true);
        EXPECT_TRUE(video.decodes(c.answers));
        EXPECT_FALSE(video.decodes(c.silent));
        EXPECT_EQ(video.readMemory(c.silent), 0xFF);
        video.writeMemory(c.answers + 20, 'Q');
        video.writeMemory(c.answers + 21, 0x1E);
        EXPECT_EQ(video.readMemory(c.mirror + 20), 'Q');
        EXPECT_EQ(video.readMemory(c.mirror + 21), 0x1E);
        // Odd/even: characters in plane 0, attributes in plane 1.
        EXPECT_EQ(video.planes[0][20], 'Q');
        EXPECT_EQ(video.planes[1][21], 0x1E);
        video.writeMemory(c.silent, 0x55);  // goes nowhere
        EXPECT_EQ(video.planes[0][0], 0x20);
    }
}

TEST(VideoAdapter, TheFontAccessSequenceOpensPlaneTwoAtA000) {
    for (const Adapter adapter : {Adapter::vga, Adapter::ega}) {
        SCOPED_TRACE(adapterName(adapter));
        VideoAdapter video(adapter);
        video.programTextMode(3, adapter == Adapter::ega ? 14 : 16, true);
        video.writeMemory(0xB8000, 'A');
        // What a program (or the BIOS) does to reach the font: map mask plane 2, sequential
        // addressing, read map 2, no odd/even, A0000h for 64 KB.
        writeIndexed(video, 0x3C4, 0x02, 0x04);
        writeIndexed(video, 0x3C4, 0x04, 0x07);
        writeIndexed(video, 0x3CE, 0x04, 0x02);
        writeIndexed(video, 0x3CE, 0x05, 0x00);
        writeIndexed(video, 0x3CE, 0x06, 0x04);
        EXPECT_FALSE(video.decodes(0xB8000));
        const std::uint32_t glyphA = 0xA0000 + 'A' * 32;
        video.writeMemory(glyphA, 0x81);
        EXPECT_EQ(video.planes[2]['A' * 32], 0x81);
        EXPECT_EQ(video.planes[0]['A' * 32], ' ');  // the text there is left alone
        EXPECT_EQ(video.planes[0][0], 'A');
        EXPECT_EQ(video.readMemory(glyphA), 0x81);
        // Back to text: the character is where it was.
        writeIndexed(video, 0x3C4, 0x02, 0x03);
        writeIndexed(video, 0x3C4, 0x04, 0x03);
        writeIndexed(video, 0x3CE, 0x04, 0x00);
        writeIndexed(video, 0x3CE, 0x05, 0x10);
        writeIndexed(video, 0x3CE, 0x06, 0x0E);
        EXPECT_EQ(video.readMemory(0xB8000), 'A');
    }
}

TEST(VideoAdapter, Mode13hChainsFourPlanesAtA000) {
    for (const Adapter adapter : {Adapter::vga, Adapter::mcga}) {
        SCOPED_TRACE(adapterName(adapter));
        VideoAdapter video(adapter);
        video.programMode13h(true);
        for (std::uint32_t offset = 0; offset < 8; ++offset) {
            video.writeMemory(0xA0000 + 1000 + offset, static_cast<std::uint8_t>(offset + 1));
        }
        for (std::uint32_t offset = 0; offset < 8; ++offset) {
            EXPECT_EQ(video.readMemory(0xA0000 + 1000 + offset), offset + 1);
            // Chain-4: the low two address bits pick the plane.
            EXPECT_EQ(video.planes[(1000 + offset) & 3][1000 + offset], offset + 1);
        }
    }
}

// Register settings that make plain stores of the processor's bytes or not, each with the
// registers put back afterwards for a picture to decode.
struct RouteCase {
    const char* name;
    Adapter adapter;
    bool mode13h;
    std::vector<std::array<std::uint8_t, 3>> registers;  // (3C4h or 3CEh's low byte, index, value)
};

constexpr std::uint8_t kSeq = 0xC4, kGc = 0xCE;

const RouteCase kRouteCases[] = {
    {"vga text", Adapter::vga, false, {}},
    {"vga text, planes 2 and 3", Adapter::vga, false, {{kSeq, 2, 0x0C}}},
    {"vga text, plane 0 alone", Adapter::vga, false, {{kSeq, 2, 0x01}}},
    {"vga text, planes 0 and 3", Adapter::vga, false, {{kSeq, 2, 0x09}}},
    {"vga text, all planes", Adapter::vga, false, {{kSeq, 2, 0x0F}}},
    {"vga text, no planes", Adapter::vga, false, {{kSeq, 2, 0x00}}},
    {"vga text, read map 3", Adapter::vga, false, {{kGc, 4, 0x03}}},
    {"vga text at A0000h for 128 KB", Adapter::vga, false, {{kGc, 6, 0x02}}},
    {"vga text at A0000h for 64 KB", Adapter::vga, false, {{kGc, 6, 0x06}}},
    {"vga text at B0000h", Adapter::vga, false, {{kGc, 6, 0x0A}}},
    {"vga font access, plane 2",
     Adapter::vga,
     false,
     {{kSeq, 4, 0x07}, {kGc, 4, 0x02}, {kGc, 5, 0x00}, {kGc, 6, 0x04}, {kSeq, 2, 0x04}}},
    {"vga sequential, plane 0", Adapter::vga, false, {{kSeq, 4, 0x06}, {kSeq, 2, 0x01}}},
    {"vga sequential, planes 1 and 2", Adapter::vga, false, {{kSeq, 4, 0x06}, {kSeq, 2, 0x06}}},
    {"vga sequential, read map 1", Adapter::vga, false, {{kSeq, 4, 0x06}, {kGc, 4, 0x01}}},
    {"vga mode 13h", Adapter::vga, true, {}},
    {"vga chain-4, planes 0 and 1", Adapter::vga, true, {{kSeq, 2, 0x03}}},
    {"vga chain-4 at B8000h", Adapter::vga, true, {{kGc, 6, 0x0D}}},
    {"vga chain-4 off (unchained)", Adapter::vga, true, {{kSeq, 4, 0x06}}},
    {"ega text", Adapter::ega, false, {}},
    {"ega font access",
     Adapter::ega,
     false,
     {{kSeq, 4, 0x07}, {kGc, 4, 0x02}, {kGc, 5, 0x00}, {kGc, 6, 0x04}, {kSeq, 2, 0x04}}},
    {"ega text, plane 1 alone", Adapter::ega, false, {{kSeq, 2, 0x02}}},
    {"vga mono text", Adapter::vgaMono, false, {}},
    {"mcga text", Adapter::mcga, false, {}},
    {"mcga mode 13h", Adapter::mcga, true, {}},
    {"cga text", Adapter::cga, false, {}},
    {"mda text", Adapter::mda, false, {}},
};

// One adapter of the case with its registers set; direct routes on or off.
VideoAdapter adapterFor(const RouteCase& c, bool direct) {
    VideoAdapter video(c.adapter);
    video.useDirectRoutes(direct);
    if (c.mode13h) {
        video.programMode13h(true);
    } else {
        video.programTextMode(c.adapter == Adapter::mda || c.adapter == Adapter::vgaMono ? 7 : 3,
                              c.adapter == Adapter::ega || c.adapter == Adapter::mda ? 14 : 16,
                              true);
    }
    for (const auto& r : c.registers)
        writeIndexed(video, static_cast<std::uint16_t>(0x300 | r[0]), r[1], r[2]);
    return video;
}

// The same stores on one adapter: bytes one by one and in blocks across the ends of each memory
// window and the wraps of the small ones, over bytes written before (to keep former characters).
void writeAll(VideoAdapter& video) {
    for (std::uint32_t a = 0xA0000; a < 0xC0000; a += 7) {
        video.writeMemory(a, static_cast<std::uint8_t>(a * 13 + 5));
    }
    std::vector<std::uint8_t> bytes(0x20000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    for (const std::uint32_t start :
         {0xA0000u, 0xAFFF3u, 0xB0FF1u, 0xB7FF0u, 0xB8001u, 0xBBFF2u, 0xBFFF0u}) {
        for (const std::size_t length : {1u, 40u, 301u, 5000u}) {
            const std::size_t n = std::min<std::size_t>(length, 0xC0000 - start);
            video.writeBlock(start, bytes.data() + (start & 0xFF), n);
        }
    }
    video.writeBlock(0xA0000, bytes.data(), bytes.size());
    for (std::uint32_t a = 0xB8000; a < 0xB8400; a += 3) video.writeMemory(a, 0x41);
    video.writeBlock(0xB8100, bytes.data() + 3, 0x200);
}

std::vector<std::uint8_t> readAll(const VideoAdapter& video, bool inBlocks) {
    std::vector<std::uint8_t> bytes(0x20000);
    if (inBlocks) {
        for (std::uint32_t a = 0xA0000; a < 0xC0000; a += 0x1000 - 3) {
            const std::size_t n = std::min<std::size_t>(0x1000 - 3, 0xC0000 - a);
            video.readBlock(a, &bytes[a - 0xA0000], n);
        }
    } else {
        for (std::uint32_t a = 0xA0000; a < 0xC0000; ++a) bytes[a - 0xA0000] = video.readMemory(a);
    }
    return bytes;
}

TEST(VideoAdapter, PlainStoresLeaveWhatTheRegistersRouteByteByByteWouldLeave) {
    for (const RouteCase& c : kRouteCases) {
        SCOPED_TRACE(c.name);
        VideoAdapter routed = adapterFor(c, false);
        VideoAdapter direct = adapterFor(c, true);
        const std::uint64_t before = direct.writeGeneration();
        writeAll(routed);
        writeAll(direct);
        EXPECT_NE(direct.writeGeneration(), before);
        for (std::size_t p = 0; p < 4; ++p)
            EXPECT_TRUE(routed.planes[p] == direct.planes[p]) << "plane " << p;
        EXPECT_TRUE(routed.formerCharacters == direct.formerCharacters);
        const std::vector<std::uint8_t> expected = readAll(routed, false);
        EXPECT_TRUE(readAll(direct, false) == expected);
        EXPECT_TRUE(readAll(direct, true) == expected);
        EXPECT_TRUE(readAll(routed, true) == expected);
    }
}

TEST(VideoAdapter, PlainStoresShowTheSamePicture) {
    for (const RouteCase& c : kRouteCases) {
        SCOPED_TRACE(c.name);
        VideoAdapter routed = adapterFor(c, false);
        VideoAdapter direct = adapterFor(c, true);
        writeAll(routed);
        writeAll(direct);
        // The mode's own registers back, so that the picture is the mode's.
        for (VideoAdapter* video : {&routed, &direct}) {
            const VideoAdapter fresh = adapterFor({c.name, c.adapter, c.mode13h, {}}, true);
            video->sequencer = fresh.sequencer;
            video->graphics = fresh.graphics;
            video->noteWrite();
        }
        const bool mono = c.adapter == Adapter::mda || c.adapter == Adapter::vgaMono;
        const DisplayFrame a = decodeDisplay(routed, mono, 0);
        const DisplayFrame b = decodeDisplay(direct, mono, 0);
        ASSERT_EQ(a.content, b.content);
        EXPECT_TRUE(a.pixels == b.pixels);
        ASSERT_EQ(a.cells.size(), b.cells.size());
        for (std::size_t i = 0; i < a.cells.size(); ++i) {
            EXPECT_TRUE(a.cells[i].sameLook(b.cells[i])) << "cell " << i;
            EXPECT_EQ(a.cells[i].formerCode, b.cells[i].formerCode) << "cell " << i;
        }
        EXPECT_TRUE(a.maps == b.maps);
    }
}

TEST(VideoAdapter, DirectStoresFollowRegisterChanges) {
    // Text memory written plainly, then plane 2 opened alone as for the font, then text again:
    // each store goes where the registers of its moment send it.
    VideoAdapter video(Adapter::vga);
    video.programTextMode(3, 16, true);
    video.writeMemory(0xB8000, 'A');
    writeIndexed(video, 0x3C4, 0x02, 0x04);
    writeIndexed(video, 0x3C4, 0x04, 0x07);
    writeIndexed(video, 0x3CE, 0x06, 0x04);
    const std::uint8_t glyph[] = {0x18, 0x3C};
    video.writeBlock(0xA0000 + 'A' * 32, glyph, 2);
    video.writeMemory(0xB8000, 'Z');  // outside the 64 KB at A0000h: nowhere
    writeIndexed(video, 0x3C4, 0x02, 0x03);
    writeIndexed(video, 0x3C4, 0x04, 0x03);
    writeIndexed(video, 0x3CE, 0x06, 0x0E);
    video.writeMemory(0xB8001, 0x1F);
    EXPECT_EQ(video.planes[0][0], 'A');
    EXPECT_EQ(video.planes[1][1], 0x1F);
    EXPECT_EQ(video.planes[2]['A' * 32], 0x18);
    EXPECT_EQ(video.planes[2]['A' * 32 + 1], 0x3C);
    EXPECT_EQ(video.planes[0]['A' * 32], ' ');
    // A character written over keeps what it replaced, a byte written again unchanged does not.
    video.writeMemory(0xB8000, 'B');
    video.writeMemory(0xB8000, 'B');
    EXPECT_EQ(video.formerCharacters[0], 'A');
}

TEST(VideoAdapter, FrequentPortWritesTakenAsideLeaveWhatWritePortLeaves) {
    // The short way for 3C4h/3C5h/3CEh/3CFh and 3C8h/3C9h against the port search, on every
    // adapter, over index and data writes that move the routes (map mask, memory mode, read map,
    // memory map), DAC entries across an index wrap, other indexes and neighbouring ports, at
    // times that pass latch points.
    struct Out {
        std::uint16_t port;
        std::uint8_t value;
    };
    const Out outs[] = {
        {0x3C4, 0x02}, {0x3C5, 0x04}, {0x3C4, 0x04}, {0x3C5, 0x07}, {0x3CE, 0x06}, {0x3CF, 0x04},
        {0x3CE, 0x04}, {0x3CF, 0x02}, {0x3C4, 0x01}, {0x3C5, 0x21}, {0x3C4, 0x07}, {0x3C5, 0x55},
        {0x3CE, 0x0B}, {0x3CF, 0x66}, {0x3C6, 0x3F}, {0x3C7, 0x10}, {0x3CC, 0x01}, {0x3CD, 0x02},
        {0x3D4, 0x0A}, {0x3D5, 0x20}, {0x3C4, 0x02}, {0x3C5, 0x03}, {0x3C4, 0x04}, {0x3C5, 0x03},
        {0x3CE, 0x06}, {0x3CF, 0x0E}, {0x3CE, 0x04}, {0x3CF, 0x00}, {0x3C8, 0xFF}, {0x3C9, 0x3F},
        {0x3C9, 0x41}, {0x3C9, 0x12}, {0x3C9, 0x07}, {0x3C7, 0x00}, {0x3C8, 0x10}, {0x3C9, 0x2A},
        {0x3C9, 0x15},
    };
    const std::uint8_t glyph[] = {0x18, 0x3C, 0x66, 0x7E};
    for (const Adapter adapter : {Adapter::vga, Adapter::vgaMono, Adapter::ega, Adapter::mcga,
                                  Adapter::cga, Adapter::mda}) {
        SCOPED_TRACE(std::string(adapterName(adapter)));
        const bool hasSequencer = adapter == Adapter::vga || adapter == Adapter::vgaMono ||
                                  adapter == Adapter::ega;
        const bool hasDac = adapter == Adapter::vga || adapter == Adapter::vgaMono ||
                            adapter == Adapter::mcga;
        VideoAdapter aside(adapter);
        VideoAdapter searched(adapter);
        Nanoseconds now = 0;
        for (const Out& out : outs) {
            SCOPED_TRACE(out.port);
            now += 3'700'000;  // latch points pass between some writes
            const bool taken = aside.writeFrequentPort(out.port, out.value, now);
            const bool sequencerOrGraphics = out.port == 0x3C4 || out.port == 0x3C5 ||
                                             out.port == 0x3CE || out.port == 0x3CF;
            const bool dacWrite = out.port == 0x3C8 || out.port == 0x3C9;
            EXPECT_EQ(taken, (hasSequencer && sequencerOrGraphics) || (hasDac && dacWrite));
            if (!taken && aside.handlesPort(out.port)) aside.writePort(out.port, out.value, now);
            if (searched.handlesPort(out.port)) searched.writePort(out.port, out.value, now);
            // The same registers, the same count of changes, and bytes stored the same way.
            EXPECT_EQ(aside.sequencer, searched.sequencer);
            EXPECT_EQ(aside.graphics, searched.graphics);
            EXPECT_EQ(aside.crtc, searched.crtc);
            EXPECT_EQ(aside.dac, searched.dac);
            EXPECT_EQ(aside.dacWriteIndex, searched.dacWriteIndex);
            EXPECT_EQ(aside.dacWriteComponent, searched.dacWriteComponent);
            EXPECT_EQ(aside.dacState, searched.dacState);
            EXPECT_EQ(aside.writeGeneration(), searched.writeGeneration());
            aside.writeBlock(0xB8000 + 2 * out.value, glyph, sizeof glyph);
            searched.writeBlock(0xB8000 + 2 * out.value, glyph, sizeof glyph);
            aside.writeBlock(0xA0000 + 32 * out.value, glyph, sizeof glyph);
            searched.writeBlock(0xA0000 + 32 * out.value, glyph, sizeof glyph);
            for (std::size_t plane = 0; plane < aside.planes.size(); ++plane) {
                EXPECT_EQ(aside.planes[plane], searched.planes[plane]) << "plane " << plane;
            }
            EXPECT_EQ(aside.readMemory(0xB8000 + 2 * out.value),
                      searched.readMemory(0xB8000 + 2 * out.value));
        }
    }
}

}  // namespace
}  // namespace qx2
