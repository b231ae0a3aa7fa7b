// The heap alone: first fit in paragraphs, the limit, the end of conventional memory, and what
// a release of something that is no block does.
#include "platform/dos_heap.h"

#include <gtest/gtest.h>

namespace qx2 {
namespace {

constexpr std::uint16_t kStart = 0x1000;

TEST(DosHeap, FirstFitInParagraphs) {
    DosHeap heap(kStart, 0x80000);
    const FarPtr a = heap.allocate(17);  // two paragraphs
    const FarPtr b = heap.allocate(16);
    const FarPtr c = heap.allocate(100);
    EXPECT_EQ(a, (FarPtr{0, kStart}));
    EXPECT_EQ(b.segment, kStart + 2);
    EXPECT_EQ(c.segment, kStart + 3);
    heap.release(a);
    // A block too big for the gap goes past the others; one that fits takes the gap.
    EXPECT_EQ(heap.allocate(33).segment, kStart + 3 + 7);
    EXPECT_EQ(heap.allocate(32).segment, kStart);
    EXPECT_EQ(heap.inUse(), 16u + 100u + 33u + 32u);
}

TEST(DosHeap, RefusesWhatWouldPassTheLimitOrTheEndOfMemory) {
    DosHeap limited(kStart, 1000);
    EXPECT_FALSE(limited.allocate(600).isNull());
    EXPECT_TRUE(limited.allocate(401).isNull());
    EXPECT_FALSE(limited.allocate(400).isNull());
    EXPECT_TRUE(limited.allocate(0).isNull());

    DosHeap nearTheEnd(DosHeap::kEndSegment - 4, 0x80000);
    EXPECT_TRUE(nearTheEnd.allocate(65).isNull());  // five paragraphs
    const FarPtr last = nearTheEnd.allocate(64);
    EXPECT_EQ(last.segment, DosHeap::kEndSegment - 4);
    EXPECT_TRUE(nearTheEnd.allocate(1).isNull());
}

TEST(DosHeap, ReleasingWhatIsNoBlockChangesNothing) {
    DosHeap heap(kStart, 0x80000);
    const FarPtr a = heap.allocate(100);
    heap.release(FarPtr{4, a.segment});       // inside the block, not its start
    heap.release(FarPtr{0, kStart + 0x100});  // never handed out
    heap.release(FarPtr{});
    EXPECT_EQ(heap.inUse(), 100u);
    heap.release(a);
    heap.release(a);  // twice
    EXPECT_EQ(heap.inUse(), 0u);
    EXPECT_EQ(heap.allocate(100), a);
}

}  // namespace
}  // namespace qx2
