// The interrupt controller alone: requests, the mask, service and its end, and which register
// port 20h reads.
#include "platform/interrupt_controller.h"

#include <gtest/gtest.h>

namespace qx2 {
namespace {

constexpr int kTimer = InterruptController::kTimerLine;
constexpr int kMouse = InterruptController::kMouseLine;

TEST(InterruptController, ARequestIsTakenOnceAndWaitsBehindItsOwnService) {
    InterruptController pic;
    EXPECT_FALSE(pic.acknowledge(kTimer));  // nothing requested
    pic.request(kTimer);
    pic.request(kTimer);  // still one request
    EXPECT_EQ(pic.requests(), 0x01);
    EXPECT_TRUE(pic.acknowledge(kTimer));
    EXPECT_EQ(pic.requests(), 0x00);
    EXPECT_EQ(pic.inService(), 0x01);
    // The next tick waits in the IRR until the handler has ended the last one.
    pic.request(kTimer);
    EXPECT_FALSE(pic.acknowledge(kTimer));
    EXPECT_EQ(pic.requests(), 0x01);
    pic.writeCommand(0x20);
    EXPECT_TRUE(pic.acknowledge(kTimer));
}

TEST(InterruptController, AMaskedRequestWaitsUntilTheLineIsUnmasked) {
    InterruptController pic;
    pic.writeMask(0x11);
    pic.request(kTimer);
    EXPECT_FALSE(pic.accepts(kTimer));
    EXPECT_FALSE(pic.accepts(kMouse));
    EXPECT_FALSE(pic.acknowledge(kTimer));
    EXPECT_EQ(pic.requests(), 0x01);
    EXPECT_EQ(pic.readMask(), 0x11);
    pic.writeMask(0x10);
    EXPECT_TRUE(pic.acknowledge(kTimer));
    EXPECT_FALSE(pic.accepts(kMouse));
}

TEST(InterruptController, EndOfInterruptEndsTheHighestPriorityFirst) {
    struct Case {
        const char* name;
        std::uint8_t command;
        int line;  // a specific end when >= 0
        std::uint8_t left;
    };
    const Case cases[] = {
        {"non-specific: IRQ 0 before IRQ 4", 0x20, -1, 0x10},
        {"specific: the line named", 0, kMouse, 0x01},
        {"a command that is no end of interrupt", 0x0A, -1, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterruptController pic;
        pic.beginService(kMouse);
        pic.request(kTimer);
        ASSERT_TRUE(pic.acknowledge(kTimer));
        ASSERT_EQ(pic.inService(), 0x11);
        if (c.line >= 0) {
            pic.endOfInterrupt(c.line);
        } else {
            pic.writeCommand(c.command);
        }
        EXPECT_EQ(pic.inService(), c.left);
    }
    InterruptController idle;
    idle.endOfInterrupt();  // nothing in service: nothing happens
    EXPECT_EQ(idle.inService(), 0x00);
}

TEST(InterruptController, Ocw3ChoosesWhichRegisterPort20hReads) {
    InterruptController pic;
    pic.request(kTimer);
    pic.request(kMouse);
    ASSERT_TRUE(pic.acknowledge(kMouse));  // IRR 01h, ISR 10h
    EXPECT_EQ(pic.readCommand(), 0x01);    // the IRR after power-on
    pic.writeCommand(0x0B);
    EXPECT_EQ(pic.readCommand(), 0x10);
    pic.writeCommand(0x08);  // OCW3 without the read-register bit keeps the choice
    EXPECT_EQ(pic.readCommand(), 0x10);
    pic.writeCommand(0x0A);
    EXPECT_EQ(pic.readCommand(), 0x01);
}

}  // namespace
}  // namespace qx2
