// The video adapter alone: which addresses its display memory answers at on each adapter, and
// how the sequencer and graphics controller settings route the processor's bytes to the planes.
#include "platform/video_adapter.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace qx2
