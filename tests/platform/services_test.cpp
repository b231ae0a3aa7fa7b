// The mouse driver, files, the heap and the printer port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "machine_fixture.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

Regs mouse(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    platform::interrupt(0x33, r);
    return r;
}

struct MouseCall {
    std::uint16_t condition, x, y;
};
std::vector<MouseCall> mouseCalls;

TEST(MouseDriver, ResetRangesAndHandlerCalls) {
    MachineFixture pc;
    mouseCalls.clear();
    EXPECT_EQ(mouse(0x0000).ax, 0xFFFF);
    mouse(0x0007, 0, 639);
    mouse(0x0008, 0, 399);
    const FarPtr handler = platform::codeAddress([](Regs& r) { mouseCalls.push_back({r.ax, r.cx, r.dx}); });
    Regs install;
    install.ax = 0x000C;
    install.cx = 0x7F;
    install.es = handler.segment;
    install.dx = handler.offset;
    platform::interrupt(0x33, install);

    pc.machine.moveMouse(100, 300);  // text mode: whole 8-pixel cells
    pc.machine.setMouseButtons(1);
    pc.machine.enter(0);
    pc.machine.enter(0);
    ASSERT_EQ(mouseCalls.size(), 2u);
    EXPECT_EQ(mouseCalls[0].condition, 0x01);
    EXPECT_EQ(mouseCalls[0].x, 96);
    EXPECT_EQ(mouseCalls[0].y, 296);
    EXPECT_EQ(mouseCalls[1].condition, 0x02);
    EXPECT_EQ(mouse(0x0003).bx, 1);

    pc.machine.moveMouse(5000, 5000);  // clamped to the ranges
    pc.machine.enter(0);
    EXPECT_EQ(mouse(0x0003).cx, 632);
    EXPECT_EQ(mouse(0x0003).dx, 392);

    // A reset removes the handler.
    mouse(0x0000);
    pc.machine.setMouseButtons(0);
    pc.machine.enter(0);
    EXPECT_EQ(mouseCalls.size(), 3u);
}

TEST(MouseDriver, GraphicsModeResetGivesSinglePixels) {
    MachineFixture pc;
    pc.machine.setBdaByte(0x49, 6);
    mouse(0x0000);
    pc.machine.setBdaByte(0x49, 3);
    mouse(0x0008, 0, 399);
    pc.machine.moveMouse(13, 301);
    pc.machine.enter(0);
    EXPECT_EQ(mouse(0x0003).cx, 13);
    EXPECT_EQ(mouse(0x0003).dx, 301);
}

TEST(MouseDriver, AbsentDriverLeavesRegistersAlone) {
    MachineFixture pc(Adapter::vga, /*mouse=*/false);
    EXPECT_EQ(mouse(0x0000).ax, 0x0000);
    EXPECT_EQ(mouse(0x0003, 7, 9).cx, 7);
}

// ---- A press is never lost: how function 3 and the event handler see quick clicks.

struct HoldStep {
    enum Kind { buttons, read, pass } kind;
    int value;  // buttons held, or milliseconds to pass
};

struct HoldCase {
    const char* name;
    std::vector<HoldStep> steps;
    // What the program saw: "eN" a handler call with condition N (hex), "rN" function 3's BX.
    const char* seen;
};

std::vector<std::string> handlerConditions;

TEST(MouseDriver, KeepsAPressReportedUntilTheProgramHasReadIt) {
    using K = HoldStep::Kind;
    const HoldCase cases[] = {
        {"press and release together: the first read sees the press, the release follows "
         "once it has been held long enough",
         {{K::buttons, 1}, {K::buttons, 0}, {K::read, 0}, {K::pass, 24}, {K::read, 0},
          {K::pass, 1}, {K::read, 0}},
         "e2 r1 r1 e4 r0"},
        {"a long hold: the release comes when it is made",
         {{K::buttons, 1}, {K::pass, 200}, {K::read, 0}, {K::buttons, 0}, {K::read, 0}},
         "e2 r1 e4 r0"},
        {"the hold counts from the press, not from the read",
         {{K::buttons, 1}, {K::pass, 20}, {K::read, 0}, {K::buttons, 0}, {K::pass, 4},
          {K::read, 0}, {K::pass, 1}, {K::read, 0}},
         "e2 r1 r1 e4 r0"},
        {"a press the program never reads is let go after the limit",
         {{K::buttons, 1}, {K::buttons, 0}, {K::pass, 99}, {K::pass, 1}, {K::read, 0}},
         "e2 e4 r0"},
        {"a double click: each press is seen before its release, in order",
         {{K::buttons, 1}, {K::buttons, 0}, {K::buttons, 1}, {K::buttons, 0}, {K::read, 0},
          {K::pass, 25}, {K::read, 0}, {K::pass, 25}, {K::read, 0}},
         "e2 r1 e4 e2 r1 e4 r0"},
        {"a move after a held release waits behind it",
         {{K::buttons, 1}, {K::buttons, 0}, {K::buttons, -1}, {K::read, 0}, {K::pass, 25},
          {K::read, 0}},
         "e2 r1 e4 e1 r0"},
        {"two buttons: each release waits for its own press to be seen",
         {{K::buttons, 1}, {K::pass, 30}, {K::read, 0}, {K::buttons, 3}, {K::buttons, 1},
          {K::read, 0}, {K::pass, 25}, {K::read, 0}},
         "e2 r1 e8 r3 e10 r1"},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        MachineFixture pc;
        handlerConditions.clear();
        mouse(0x0000);
        const FarPtr handler = platform::codeAddress([](Regs& r) {
            char text[8];
            std::snprintf(text, sizeof text, "e%x", r.ax);
            handlerConditions.push_back(text);
        });
        Regs install;
        install.ax = 0x000C;
        install.cx = 0x7F;
        install.es = handler.segment;
        install.dx = handler.offset;
        platform::interrupt(0x33, install);
        int x = 320;
        for (const HoldStep& step : c.steps) {
            switch (step.kind) {
                case K::buttons:
                    if (step.value < 0) {
                        x += 16;  // a move to a new cell
                        pc.machine.moveMouse(x, 100);
                    } else {
                        pc.machine.setMouseButtons(static_cast<std::uint8_t>(step.value));
                    }
                    pc.machine.enter(0);
                    break;
                case K::read:
                    handlerConditions.push_back("r" + std::to_string(mouse(0x0003).bx));
                    break;
                case K::pass:
                    pc.machine.idleUntil(pc.machine.now() + static_cast<Nanoseconds>(step.value) * 1'000'000);
                    break;
            }
        }
        std::string seen;
        for (const std::string& s : handlerConditions) seen += (seen.empty() ? "" : " ") + s;
        EXPECT_EQ(seen, c.seen);
    }
}

class TempDirectory {
public:
    TempDirectory() : path_(std::filesystem::temp_directory_path() / ("qx2-test-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::filesystem::path path_;
};

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

TEST(Files, TextModeWriteAddsCarriageReturnsAndReplacesOnClose) {
    MachineFixture pc;
    TempDirectory dir;
    const std::string path = dir.file("SAVE.TXT");
    { std::ofstream(path) << "old contents"; }
    const unsigned flags = platform::kOpenWriteOnly | platform::kOpenCreate | platform::kOpenTruncate |
                           platform::kOpenText | platform::kOpenNoInherit;
    EXPECT_EQ(flags, 0x4381u);  // the C library's numbering
    const int handle = platform::fileOpen(path.c_str(), flags);
    ASSERT_GE(handle, 0);
    const std::uint8_t text[] = {'a', '\n', '\t', 'b', '\n'};
    EXPECT_EQ(pc.machine.fileWrite(handle, text, 5), 5);
    EXPECT_EQ(readAll(path), "old contents");  // untouched until the close succeeds
    EXPECT_EQ(platform::fileClose(handle), 0);
    EXPECT_EQ(readAll(path), "a\r\n\tb\r\n");
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(Files, FailedOpensLeaveNothingBehind) {
    MachineFixture pc;
    TempDirectory dir;
    const unsigned flags = platform::kOpenWriteOnly | platform::kOpenCreate | platform::kOpenTruncate;
    EXPECT_EQ(platform::fileOpen("", flags), -1);
    EXPECT_EQ(platform::fileOpen(dir.file("no/such/dir/X").c_str(), flags), -1);
    EXPECT_EQ(platform::fileOpen(dir.file("").c_str(), flags), -1);  // a directory
    EXPECT_EQ(platform::fileOpen(dir.file("missing").c_str(), platform::kOpenReadOnly), -1);
    EXPECT_EQ(dir.entries(), 0u);
    EXPECT_EQ(pc.machine.openFileCount(), 0);
}

TEST(Files, ReadAndSeek) {
    MachineFixture pc;
    TempDirectory dir;
    const std::string path = dir.file("DATA");
    { std::ofstream(path, std::ios::binary) << "0123456789"; }
    const int handle = platform::fileOpen(path.c_str(), platform::kOpenReadOnly | platform::kOpenBinary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(platform::fileSeek(handle, 7, 0), 7);
    char buffer[8] = {};
    EXPECT_EQ(platform::fileRead(handle, buffer, 8), 3);  // a short read at the end
    EXPECT_STREQ(buffer, "789");
    EXPECT_EQ(platform::fileClose(handle), 0);
    EXPECT_EQ(platform::fileClose(handle), -1);
}

TEST(Heap, LimitAndReuse) {
    MachineFixture pc;
    pc.machine.setHeapLimit(70'000);
    const FarPtr a = platform::heapAllocate(64'000);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(platform::heapAllocate(10'000).isNull());  // over the limit
    const FarPtr b = platform::heapAllocate(725);
    ASSERT_FALSE(b.isNull());
    EXPECT_GE(b.segment, a.segment + 4000);  // no overlap
    platform::heapRelease(a);
    const FarPtr c = platform::heapAllocate(768);
    EXPECT_EQ(c.segment, a.segment);  // first fit reuses the freed block
    EXPECT_EQ(pc.machine.heapInUse(), 725u + 768u);
}

TEST(Heap, LiesBetweenTheProgramImageAndTheDisplayMemory) {
    {
        MachineFixture pc;
        // The image ends at 8000h: 128 KiB are left, room for two picture buffers, not three.
        platform::setHeapStart(0x8000);
        std::vector<FarPtr> blocks;
        for (FarPtr block; !(block = platform::heapAllocate(64'000)).isNull();) {
            blocks.push_back(block);
        }
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].segment, 0x8000);
        EXPECT_EQ(blocks[1].segment, 0x8000 + 4000);
        EXPECT_LE(blocks[1].segment + 4000, Machine::kHeapEndSegment);
        // A small block still fits in the paragraphs left above them.
        EXPECT_FALSE(platform::heapAllocate(1'000).isNull());
    }
    {
        // The limit lowers what the memory allows.
        MachineFixture pc;
        pc.machine.setHeapLimit(100'000);
        platform::setHeapStart(0x8000);
        EXPECT_FALSE(platform::heapAllocate(64'000).isNull());
        EXPECT_TRUE(platform::heapAllocate(64'000).isNull());
    }
}

TEST(Printer, StatusFollowsTheConnection) {
    TempDirectory dir;
    struct Case {
        std::string setting;
        std::uint8_t status;
    };
    const Case cases[] = {{"", 0x30}, {dir.file("LPT1.OUT"), 0x90}, {"|cat >/dev/null", 0x90}};
    for (const Case& c : cases) {
        MachineFixture pc;
        pc.machine.printer().connect(c.setting);
        Regs r;
        r.ax = 0x0200;
        r.dx = 0;
        platform::interrupt(0x17, r);
        EXPECT_EQ(r.ah(), c.status) << c.setting;
    }
    MachineFixture pc;
    pc.machine.printer().connect(dir.file("LPT1.OUT"));
    for (char ch : std::string("hi\n")) {
        Regs r;
        r.ax = static_cast<std::uint16_t>(static_cast<std::uint8_t>(ch));
        r.dx = 0;
        platform::interrupt(0x17, r);
        EXPECT_EQ(r.ah() & 0x29, 0);
    }
    pc.machine.printer().endJob();
    EXPECT_EQ(readAll(dir.file("LPT1.OUT")), "hi\n");
}

TEST(Printer, CommandThatStopsReadingGivesAnIoError) {
    MachineFixture pc;
    pc.machine.printer().connect("|true");
    std::uint8_t status = 0;
    for (int i = 0; i < 200000 && !(status & 0x08); ++i) {
        Regs r;
        r.ax = 'x';
        platform::interrupt(0x17, r);
        status = r.ah();
    }
    EXPECT_TRUE(status & 0x08);
}

}  // namespace
}  // namespace qx2
