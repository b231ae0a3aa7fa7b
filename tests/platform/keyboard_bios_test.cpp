// The keyboard BIOS alone, over a data area of its own: the ring buffer, Ctrl-Break and the
// int 16h functions.
#include "platform/keyboard_bios.h"

#include <gtest/gtest.h>

#include <array>

#include "fake_input_wait.h"

namespace qx2 {
namespace {

struct Keyboard {
    Keyboard() { bios.powerOn(); }
    std::array<std::uint8_t, bda::kSize> bytes{};
    BiosDataArea data{bytes.data()};
    testing::FakeInputWait input;
    KeyboardBios bios{data, input};
};

TEST(KeyboardBios, KeystrokesComeOutInOrderAcrossTheBufferEnd) {
    Keyboard k;
    EXPECT_EQ(k.data.word(bda::kKeyboardBufferStart), bda::kKeyboardBuffer);
    EXPECT_EQ(k.data.word(bda::kKeyboardBufferLimit), bda::kKeyboardBufferEnd);
    // Rounds of different lengths move head and tail through every slot and past the end.
    int stored = 0, taken = 0;
    for (int round = 1; round <= 20; ++round) {
        for (int i = 0; i < round % KeyboardBios::kCapacity + 1; ++i) {
            ASSERT_TRUE(k.bios.store(static_cast<std::uint8_t>(stored >> 8),
                                     static_cast<std::uint8_t>(stored)));
            ++stored;
        }
        while (!k.bios.empty()) {
            const std::uint16_t head = k.data.word(bda::kKeyboardHead);
            ASSERT_GE(head, bda::kKeyboardBuffer);
            ASSERT_LT(head, bda::kKeyboardBufferEnd);
            ASSERT_EQ(k.bios.readKey(), taken) << "round " << round;
            ++taken;
        }
    }
    EXPECT_GT(stored, 2 * 16);
}

TEST(KeyboardBios, AFullBufferDropsTheSixteenthKeystroke) {
    Keyboard k;
    // Start a few slots in, so that the full buffer runs past its end.
    for (int i = 0; i < 3; ++i) {
        k.bios.store(0x1E, 'a');
        k.bios.readKey();
    }
    for (int i = 0; i < KeyboardBios::kCapacity; ++i) {
        EXPECT_TRUE(k.bios.store(0x02, static_cast<std::uint8_t>('0' + i)));
    }
    EXPECT_FALSE(k.bios.store(0x03, 'x'));
    EXPECT_EQ(k.bios.readKey(), makeWord(0x02, '0'));
    EXPECT_TRUE(k.bios.store(0x03, 'y'));  // one taken, one more fits
    for (int i = 1; i < KeyboardBios::kCapacity; ++i) k.bios.readKey();
    EXPECT_EQ(k.bios.readKey(), makeWord(0x03, 'y'));
    EXPECT_TRUE(k.bios.empty());
}

TEST(KeyboardBios, CtrlBreakLeavesOnlyAZeroWordAndSetsTheBreakFlag) {
    Keyboard k;
    k.data.setByte(bda::kBreakFlag, 0x01);
    k.bios.store(0x1E, 'a');
    k.bios.store(0x30, 'b');
    k.bios.ctrlBreak();
    EXPECT_EQ(k.data.byte(bda::kBreakFlag), 0x81);
    ASSERT_FALSE(k.bios.empty());
    EXPECT_EQ(k.bios.next(), 0x0000);
    k.bios.readKey();
    EXPECT_TRUE(k.bios.empty());
}

TEST(KeyboardBios, ReadingWaitsThroughPollsAndTestingLeavesTheKey) {
    Keyboard k;
    // No host: a read gives up after asking once and answers 0.
    k.input.hostPresent = false;
    EXPECT_EQ(k.bios.readKey(), 0);
    EXPECT_EQ(k.input.polls, 1);
    // A host that types on the third poll.
    k.input.hostPresent = true;
    k.input.polls = 0;
    k.input.onPoll = [&] {
        if (k.input.polls == 3) k.bios.store(0x1C, 0x0D);
    };
    Regs status;
    status.ax = 0x0100;
    k.bios.handleInterrupt(status);
    EXPECT_TRUE(status.zero);
    EXPECT_EQ(k.input.activity, 0);
    Regs read;
    read.ax = 0x1000;
    k.bios.handleInterrupt(read);
    EXPECT_EQ(read.ax, 0x1C0D);
    EXPECT_EQ(k.input.polls, 3);
    EXPECT_EQ(k.input.activity, 1);  // a key taken is work done
    // A key that waits is reported and stays; the test does not poll.
    k.bios.store(0x48, 0x00);
    status.ax = 0x1100;
    k.bios.handleInterrupt(status);
    EXPECT_FALSE(status.zero);
    EXPECT_EQ(status.ax, 0x4800);
    EXPECT_EQ(k.input.polls, 3);
    EXPECT_FALSE(k.bios.empty());
    // Shift flags.
    k.bios.setShiftFlags(0x83);
    Regs flags;
    flags.ax = 0x1200;
    k.bios.handleInterrupt(flags);
    EXPECT_EQ(flags.al(), 0x83);
}

}  // namespace
}  // namespace qx2
