// The code table alone: the program's handlers keep the address they were first given, and a
// call reaches the code placed at its address or nothing.
#include "platform/code_table.h"

#include <gtest/gtest.h>

namespace qx2 {
namespace {

constexpr std::uint16_t kSegment = 0x0900;

TEST(CodeTable, AHandlerKeepsTheAddressItWasFirstGiven) {
    CodeTable table(kSegment);
    int ran = 0;
    const int first = 0, second = 0;
    const FarPtr a = table.addressOf([&](Regs&) { ran = 1; }, &first);
    const FarPtr b = table.addressOf([&](Regs&) { ran = 2; }, &second);
    EXPECT_EQ(a.segment, kSegment);
    EXPECT_EQ(b.segment, kSegment);
    EXPECT_NE(a.offset, b.offset);
    // Named again (a program that installs its handler a second time): the same address, and
    // the code first given stays.
    const FarPtr again = table.addressOf([&](Regs&) { ran = 3; }, &first);
    EXPECT_EQ(again.offset, a.offset);
    Regs r;
    EXPECT_TRUE(table.call(again, r));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(table.call(b, r));
    EXPECT_EQ(ran, 2);
}

TEST(CodeTable, ACallRunsWhatIsPlacedThereWithTheRegisters) {
    CodeTable table(kSegment);
    const FarPtr rom{0xFEA5, 0xF000};
    table.place(rom, [](Regs& r) { r.ax = static_cast<std::uint16_t>(r.ax + 1); });
    Regs r;
    r.ax = 41;
    EXPECT_TRUE(table.call(rom, r));
    EXPECT_EQ(r.ax, 42);
    // The same linear address under another segment is the same code.
    EXPECT_TRUE(table.call(FarPtr{0x0005, 0xFFEA}, r));
    EXPECT_EQ(r.ax, 43);
    // Nothing there: nothing runs.
    EXPECT_FALSE(table.call(FarPtr{0x0000, 0x1234}, r));
    EXPECT_EQ(r.ax, 43);
}

}  // namespace
}  // namespace qx2
