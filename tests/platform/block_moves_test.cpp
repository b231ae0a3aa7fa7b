// The platform's block moves against the same bytes moved one by one: the same memory, display
// memory and former characters after, the same time spent, across the ends of conventional
// memory, display memory and ROM and the wrap at 1 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine_fixture.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

// Makes the same move twice, each time on a fresh machine, once through the platform's block
// functions and once byte by byte, and compares what is left behind. The function moved carries
// out one such run and returns an Outcome, and the first test compares the Outcomes for each case
// and kind of move. The second test does the same for reading, with copyFromMemory against single
// reads. The byte-by-byte run is the reference, so both runs must start from the same memory
// contents.
enum class Move { bytes, fill, words };

struct BlockCase {
    const char* name;
    // The offset comes first, then the segment: {0x00A0, 0xB800} is linear 0xB80A0, the second
    // text row.
    FarPtr at;
    std::size_t count;  // bytes (words for Move::words)
};

// The boundary cases start just below their boundary. 9FFF:0000 is linear 0x9FFF0, so 16 of its
// bytes are conventional memory and the rest display memory, and FFFF:0000 reaches 1 MiB after 16
// bytes.
const BlockCase kCases[] = {
    {"text page", {0x0000, 0xB800}, 4000},
    {"one row", {0x00A0, 0xB800}, 152},
    {"conventional into display memory", {0x0000, 0x9FFF}, 64},
    {"display memory into ROM", {0x7FF0, 0xB800}, 64},
    {"across the wrap at 1 MiB", {0x0000, 0xFFFF}, 64},
    {"plane memory at A0000h", {0xFFE0, 0x9000}, 0x1000},
};

struct Outcome {
    std::vector<std::uint8_t> memory;  // what the processor reads around the block
    std::array<std::vector<std::uint8_t>, 4> planes;
    std::vector<std::uint8_t> former;
    Nanoseconds time;
};

std::uint32_t wrapped(std::uint32_t linear) {
    return linear & 0xFFFFF;
}

// Since 29 is odd, 256 successive indices give 256 different values, so a byte that lands in the
// wrong place shows up.
std::uint8_t pattern(std::size_t i) {
    return static_cast<std::uint8_t>(i * 29 + 3);
}

Outcome moved(const BlockCase& c, Move move, bool asBlock) {
    MachineFixture pc;
    // Something to write over, for the former characters.
    for (std::uint32_t i = 0; i < 4000; ++i) pc.machine.writeByte(0xB8000 + i, pattern(i + 1));
    const Nanoseconds start = pc.machine.now();
    const std::uint32_t first = c.at.linear();
    std::vector<std::uint8_t> bytes(move == Move::words ? 2 * c.count : c.count);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = move == Move::fill ? 0xA7 : pattern(i);
    std::vector<std::uint16_t> words(move == Move::words ? c.count : 0);
    // The low byte comes from the even index, as the processor stores words: bytes 0x03 and 0x20
    // make 0x2003.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = makeWord(bytes[2 * i + 1], bytes[2 * i]);
    if (asBlock) {
        switch (move) {
            case Move::bytes:
                platform::copyToMemory(c.at, bytes.data(), bytes.size());
                break;
            case Move::fill:
                platform::fillMemory(c.at, 0xA7, bytes.size());
                break;
            case Move::words:
                platform::copyWordsToMemory(c.at, words.data(), words.size());
                break;
        }
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            pc.machine.writeByte(first + static_cast<std::uint32_t>(i), bytes[i]);
        }
    }
    Outcome out;
    // Taken before the memory is read back, so that the reads below cannot count towards the move.
    out.time = pc.machine.now() - start;
    // Reads 16 bytes on either side of the block as well, to catch a move that starts early or
    // runs over.
    for (std::size_t i = 0; i < bytes.size() + 32; ++i) {
        out.memory.push_back(
            pc.machine.readByte(wrapped(first - 16 + static_cast<std::uint32_t>(i))));
    }
    out.planes = pc.machine.video().planes;
    out.former = pc.machine.video().formerCharacters;
    return out;
}

TEST(BlockMoves, LeaveWhatByteByByteMovesLeaveInTheSameTime) {
    for (const BlockCase& c : kCases) {
        for (const Move move : {Move::bytes, Move::fill, Move::words}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", move " << static_cast<int>(move));
            const Outcome one = moved(c, move, false);
            const Outcome block = moved(c, move, true);
            EXPECT_EQ(block.time, one.time);
            EXPECT_TRUE(block.memory == one.memory);
            for (std::size_t p = 0; p < 4; ++p) EXPECT_TRUE(block.planes[p] == one.planes[p]);
            EXPECT_TRUE(block.former == one.former);
        }
    }
}

TEST(BlockMoves, ReadWhatByteByByteReadsRead) {
    for (const BlockCase& c : kCases) {
        SCOPED_TRACE(c.name);
        MachineFixture pc;
        // Covers every case up to the 1 MiB boundary except the ROM at its top. The next loop
        // fills the low bytes that the wrapping case comes round to.
        for (std::uint32_t a = 0x9F000; a < 0xC1000; ++a) pc.machine.writeByte(a, pattern(a));
        for (std::uint32_t a = 0; a < 0x100; ++a) pc.machine.writeByte(a, pattern(a));
        std::vector<std::uint8_t> block(c.count);
        platform::copyFromMemory(block.data(), c.at, block.size());
        for (std::size_t i = 0; i < block.size(); ++i) {
            ASSERT_EQ(block[i],
                      pc.machine.readByte(wrapped(c.at.linear() + static_cast<std::uint32_t>(i))))
                << "byte " << i;
        }
    }
}

}  // namespace
}  // namespace qx2
