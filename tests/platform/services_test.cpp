// The mouse driver, files, the heap and the printer port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "machine_fixture.h"

namespace qx2 {
namespace {

using testing::MachineFixture;

// Exercises the mouse, file, heap and printer services as a program reaches them, through int 33h,
// int 17h and the platform calls, on a whole virtual machine. A test that uses those calls builds
// a MachineFixture first, because they act on the current machine. The small helpers load the
// registers, raise the interrupt and hand the result back. Mouse handlers are lambdas without
// captures turned into far addresses, so what they see goes into vectors at file level, cleared
// before use. Host files live in a TempDirectory that removes itself.
Regs mouse(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r{.ax = ax, .cx = cx, .dx = dx};
    platform::interrupt(0x33, r);
    return r;
}

// One handler call as recorded: the condition from AX, the position from CX and DX.
struct MouseCall {
    std::uint16_t condition, x, y;
};
// At file level because the handler captures nothing and has no other way to reach the test.
std::vector<MouseCall> mouseCalls;

TEST(MouseDriver, ResetRangesAndHandlerCalls) {
    MachineFixture pc;
    mouseCalls.clear();
    // FFFFh answers that a driver is there; without one AX stays 0, as the absent-driver test
    // shows.
    EXPECT_EQ(mouse(0x0000).ax, 0xFFFF);
    mouse(0x0007, 0, 639);
    // Minimum in CX, maximum in DX. A text mode reset leaves 199 as the lower edge, which would
    // clamp the move to y = 300 below.
    mouse(0x0008, 0, 399);
    const FarPtr handler = platform::codeAddress([](Regs& r) { mouseCalls.push_back({r.ax, r.cx, r.dx}); });
    Regs install;
    install.ax = 0x000C;
    install.cx = 0x7F;
    // Function 0Ch takes the condition mask in CX and the handler's address in ES:DX.
    install.es = handler.segment;
    install.dx = handler.offset;
    platform::interrupt(0x33, install);

    // 100 becomes 12 * 8 = 96 and 300 becomes 37 * 8 = 296.
    pc.machine.moveMouse(100, 300);  // text mode: whole 8-pixel cells
    pc.machine.setMouseButtons(1);
    // Two reports are waiting, the move and the press, and two entries are enough to have both
    // delivered in that order.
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
    // Clamped to 639 first and then put on the grid: 79 * 8 = 632, and for y 399 gives 49 * 8 =
    // 392.
    EXPECT_EQ(mouse(0x0003).cx, 632);
    EXPECT_EQ(mouse(0x0003).dx, 392);

    // A reset removes the handler.
    mouse(0x0000);
    pc.machine.setMouseButtons(0);
    pc.machine.enter(0);
    // Still the three calls from before the reset: a move, the press and the second move.
    EXPECT_EQ(mouseCalls.size(), 3u);
}

TEST(MouseDriver, GraphicsModeResetGivesSinglePixels) {
    MachineFixture pc;
    // Mode 6 is in place only while the reset runs. With mode 3 back before the move, the test
    // shows that the cell size is settled at the reset and not looked up at each move.
    pc.machine.setBdaByte(bda::kVideoMode, 6);
    mouse(0x0000);
    pc.machine.setBdaByte(bda::kVideoMode, 3);
    // The reset in mode 6 leaves 199 as the lower edge, so without this y = 301 would be clamped.
    mouse(0x0008, 0, 399);
    pc.machine.moveMouse(13, 301);
    pc.machine.enter(0);
    // On the 8-pixel grid these would read 8 and 296.
    EXPECT_EQ(mouse(0x0003).cx, 13);
    EXPECT_EQ(mouse(0x0003).dx, 301);
}

TEST(MouseDriver, AbsentDriverLeavesRegistersAlone) {
    MachineFixture pc(Adapter::vga, /*mouse=*/false);
    // AX comes back as the 0 that was sent in, which a program takes to mean no driver.
    EXPECT_EQ(mouse(0x0000).ax, 0x0000);
    EXPECT_EQ(mouse(0x0003, 7, 9).cx, 7);
}

// ---- A press is never lost: how function 3 and the event handler see quick clicks.

struct HoldStep {
    // A buttons step with a negative value moves the pointer instead; a read step ignores its
    // value.
    enum Kind { buttons, read, pass } kind;
    int value;  // buttons held, or milliseconds to pass
};

struct HoldCase {
    const char* name;
    std::vector<HoldStep> steps;
    // What the program saw: "eN" a handler call with condition N (hex), "rN" function 3's BX.
    const char* seen;
};

// The handler and the read steps of the test both append here, so the order of the entries shows
// how calls and reads fall between one another.
std::vector<std::string> handlerConditions;

// Both waits run from the delivery of the press: a press that has been read is held for 25 ms, and
// one that is never read is let go by 100 ms. Events queued behind a held release wait with it, so
// their order is kept.
TEST(MouseDriver, KeepsAPressReportedUntilTheProgramHasReadIt) {
    using K = HoldStep::Kind;
    // In the first case the press goes out at 0 ms (e2) while the release queues. Reads at 0 and
    // 24 ms both give 1; at 25 ms the release goes out (e4) and the read gives 0.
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
        // A new machine for each case, so that no queued event or held release is carried into the
        // next.
        MachineFixture pc;
        handlerConditions.clear();
        // The reset has to come before the install, since it removes any handler.
        mouse(0x0000);
        const FarPtr handler = platform::codeAddress([](Regs& r) {
            // Room for the letter, the four hex digits a 16-bit AX can need, and the closing zero.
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
        // Where a reset puts the pointer.
        int x = 320;
        for (const HoldStep& step : c.steps) {
            switch (step.kind) {
                case K::buttons:
                    if (step.value < 0) {
                        // Two cells of 8 pixels, so the move cannot round back to the cell it
                        // started from and vanish.
                        x += 16;  // a move to a new cell
                        pc.machine.moveMouse(x, 100);
                    } else {
                        pc.machine.setMouseButtons(static_cast<std::uint8_t>(step.value));
                    }
                    // Gives the driver a chance to deliver after each report; a release that is
                    // still held stays queued.
                    pc.machine.enter(0);
                    break;
                case K::read:
                    handlerConditions.push_back("r" + std::to_string(mouse(0x0003).bx));
                    break;
                case K::pass:
                    // No entry follows a pass, yet the cases expect a release that falls due here
                    // to reach the handler before the next read.
                    pc.machine.idleUntil(pc.machine.now() +
                                         static_cast<Nanoseconds>(step.value) * 1'000'000);
                    break;
            }
        }
        std::string seen;
        for (const std::string& s : handlerConditions) seen += (seen.empty() ? "" : " ") + s;
        EXPECT_EQ(seen, c.seen);
    }
}

// The process ID in the name keeps test processes running side by side apart. Within one process
// every instance has the same path, so only one may be alive at a time: the first to go would
// delete the other's files.
class TempDirectory {
public:
    TempDirectory() : path_(std::filesystem::temp_directory_path() / ("qx2-test-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Counts the directory's direct entries, so that a test can tell whether a stray file was
    // left.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::filesystem::path path_;
};

// Binary, so that carriage returns come through as stored. A file that cannot be opened reads as
// an empty string, the same as an empty file.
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
    // The answer counts the program's five bytes, not the seven that reach the file once each
    // newline has gained a carriage return.
    EXPECT_EQ(pc.machine.fileWrite(handle, text, 5), 5);
    EXPECT_EQ(readAll(path), "old contents");  // untouched until the close succeeds
    EXPECT_EQ(platform::fileClose(handle), 0);
    EXPECT_EQ(readAll(path), "a\r\n\tb\r\n");
    // The old contents stayed in place until the close, and whatever held the new ones meanwhile
    // must not remain beside SAVE.TXT.
    EXPECT_EQ(dir.entries(), 1u);
}

TEST(Files, TheHostIsToldOfEachFileWrittenAndClosedButNotOfOnesRead) {
    MachineFixture pc;
    TempDirectory dir;
    std::vector<std::pair<std::string, std::string>> told;
    pc.machine.setFileWrittenObserver([&](const std::string& dosName, const std::string& hostPath) {
        told.emplace_back(dosName, hostPath);
        EXPECT_EQ(readAll(hostPath), "x\r\n");  // in place by the time the host hears of it
    });
    const std::string path = dir.file("NOTES.TXT");
    const int written = platform::fileOpen(path.c_str(), platform::kOpenWriteOnly | platform::kOpenCreate |
                                                             platform::kOpenTruncate | platform::kOpenText);
    ASSERT_GE(written, 0);
    const std::uint8_t text[] = {'x', '\n'};
    EXPECT_EQ(pc.machine.fileWrite(written, text, 2), 2);
    // Writing alone tells the host nothing; the report comes with the close.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(platform::fileClose(written), 0);
    const int read = platform::fileOpen(path.c_str(), platform::kOpenReadOnly);
    ASSERT_GE(read, 0);
    EXPECT_EQ(platform::fileClose(read), 0);
    // Still one entry after the second close, because that handle was opened for reading.
    ASSERT_EQ(told.size(), 1u);
    // The program opened the file by its full host path, so the DOS name and the host path are the
    // same here.
    EXPECT_EQ(told[0].first, path);
    EXPECT_EQ(told[0].second, path);
}

TEST(Files, FailedOpensLeaveNothingBehind) {
    MachineFixture pc;
    TempDirectory dir;
    const unsigned flags = platform::kOpenWriteOnly | platform::kOpenCreate | platform::kOpenTruncate;
    EXPECT_EQ(platform::fileOpen("", flags), -1);
    EXPECT_EQ(platform::fileOpen(dir.file("no/such/dir/X").c_str(), flags), -1);
    EXPECT_EQ(platform::fileOpen(dir.file("").c_str(), flags), -1);  // a directory
    EXPECT_EQ(platform::fileOpen(dir.file("missing").c_str(), platform::kOpenReadOnly), -1);
    // Neither a refused write nor a read of a missing name may create an entry, and no handle may
    // stay in use.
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
    // Origin 0 counts from the start of the file, and the answer is the new position.
    EXPECT_EQ(platform::fileSeek(handle, 7, 0), 7);
    // Zeroed, so that the three bytes read end in a zero for the string comparison.
    char buffer[8] = {};
    EXPECT_EQ(platform::fileRead(handle, buffer, 8), 3);  // a short read at the end
    EXPECT_STREQ(buffer, "789");
    EXPECT_EQ(platform::fileClose(handle), 0);
    // The first close gave the handle up, so a second one is an error.
    EXPECT_EQ(platform::fileClose(handle), -1);
}

TEST(Files, OnlyARegularFileIsOpenedForReading) {
    MachineFixture pc;
    TempDirectory dir;
    const std::string fifo = dir.file("vga.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing here, so that a wrong open would not block but succeed.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // The link itself is not a fifo but leads to one, so the kind of file has to be judged at the
    // link's target.
    std::filesystem::create_symlink(fifo, dir.file("link"));
    std::filesystem::create_directory(dir.file("folder"));
    { std::ofstream(dir.file("plain")) << "data"; }
    const struct {
        std::string name;
        bool opens;
    } cases[] = {{"vga.dat", false}, {"link", false}, {"folder", false}, {"plain", true}};
    for (const auto& c : cases) {
        const int handle = platform::fileOpen(dir.file(c.name).c_str(),
                                              platform::kOpenReadOnly | platform::kOpenBinary);
        EXPECT_EQ(handle >= 0, c.opens) << c.name;
        if (handle >= 0) platform::fileClose(handle);
    }
    ::close(writer);
    // Refused opens must not use up a handle either.
    EXPECT_EQ(pc.machine.openFileCount(), 0);
}

TEST(Files, ADataFileFoundElsewhereOpensUnderItsHostPath) {
    MachineFixture pc;
    TempDirectory dir;
    // A folder name that is no DOS name: the lookup's answer is taken as it is.
    const std::string folder = dir.file("donn\xC3\xA9" "es \\ *");
    std::filesystem::create_directories(folder);
    { std::ofstream(folder + "/vga.dat") << "pictures"; }
    pc.machine.setDataDirectories({folder});
    const int handle = platform::fileOpen(platform::dataFilePath("vga.dat"), platform::kOpenReadOnly);
    EXPECT_GE(handle, 0);
    if (handle >= 0) platform::fileClose(handle);
}

TEST(Heap, LimitAndReuse) {
    MachineFixture pc;
    // In bytes: 64,000 + 10,000 goes over it, while 64,000 + 725 stays under.
    pc.machine.setHeapLimit(70'000);
    const FarPtr a = platform::heapAllocate(64'000);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(platform::heapAllocate(10'000).isNull());  // over the limit
    const FarPtr b = platform::heapAllocate(725);
    ASSERT_FALSE(b.isNull());
    // 64,000 bytes are 4,000 paragraphs of 16, the unit segments count in.
    EXPECT_GE(b.segment, a.segment + 4000);  // no overlap
    platform::heapRelease(a);
    const FarPtr c = platform::heapAllocate(768);
    EXPECT_EQ(c.segment, a.segment);  // first fit reuses the freed block
    // The bytes as asked for, not rounded up to paragraphs, which would make 736 of the 725. The
    // released block no longer counts.
    EXPECT_EQ(pc.machine.heapInUse(), 725u + 768u);
}

TEST(Heap, LiesBetweenTheProgramImageAndTheDisplayMemory) {
    {
        MachineFixture pc;
        // The image ends at 8000h: 128 KiB are left, room for two picture buffers, not three.
        platform::setHeapStart(0x8000);
        std::vector<FarPtr> blocks;
        // Takes blocks until one is refused; the null answer ends the loop and is not stored.
        for (FarPtr block; !(block = platform::heapAllocate(64'000)).isNull();) {
            blocks.push_back(block);
        }
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].segment, 0x8000);
        // Directly behind the first block, with no paragraph between them for bookkeeping.
        EXPECT_EQ(blocks[1].segment, 0x8000 + 4000);
        EXPECT_LE(blocks[1].segment + 4000, DosHeap::kEndSegment);
        // A small block still fits in the paragraphs left above them.
        EXPECT_FALSE(platform::heapAllocate(1'000).isNull());
    }
    {
        // The limit lowers what the memory allows.
        MachineFixture pc;
        // Two blocks need 128,000 bytes. The memory above 8000h holds them, as the first part
        // shows, so the second refusal below comes from this limit.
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
    // With no printer connected the status is 0x30, the BIOS bits for out of paper and selected; a
    // file or a command gives 0x90, not busy and selected.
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
        // Through an unsigned byte first: where char is signed, a character above 7Fh would
        // otherwise spill into AH and ask for another function than 0, print.
        r.ax = static_cast<std::uint16_t>(static_cast<std::uint8_t>(ch));
        r.dx = 0;
        platform::interrupt(0x17, r);
        // 0x29 gathers the BIOS status bits for out of paper, I/O error and time-out.
        EXPECT_EQ(r.ah() & 0x29, 0);
    }
    // The job has to be ended before the file is compared.
    pc.machine.printer().endJob();
    EXPECT_EQ(readAll(dir.file("LPT1.OUT")), "hi\n");
}

// Function 2 on the first printer. Reading can change the answer: a failed job shows in one read
// and is gone in the next.
std::uint8_t printerStatus() {
    Regs r;
    r.ax = 0x0200;
    r.dx = 0;
    platform::interrupt(0x17, r);
    return r.ah();
}

// Ends each line with a newline, the last one too; no lines give an empty string, which the tests
// take as nothing to report.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(Printer, ReadyOnlyWhenTheTargetCanBeWritten) {
    TempDirectory dir;
    std::filesystem::create_directory(dir.file("folder"));
    const struct {
        std::string setting;
        bool ready;
    } cases[] = {
        {dir.file("LPT1.OUT"), true},
        {dir.file("missing/LPT1.OUT"), false},
        {dir.file("folder"), false},
        {"|cat >/dev/null", true},
    };
    for (const auto& c : cases) {
        MachineFixture pc;
        pc.machine.printer().connect(c.setting);
        // 0x98 is the ready status 0x90 with the I/O error bit, 0x08, added.
        EXPECT_EQ(printerStatus(), c.ready ? 0x90 : 0x98) << c.setting;
        // The check of a setting and the status of a connected port have to agree, or a setting
        // could pass and then not print.
        EXPECT_EQ(PrinterPort::settingProblem(c.setting).has_value(), !c.ready) << c.setting;
    }
}

TEST(Printer, BadSettingsAreNamed) {
    // The command is looked for past a leading assignment and without its quotes, so the third
    // setting is judged by cat.
    const struct {
        std::string setting;
        std::string problem;  // part of the message; "" when the setting is good
    } cases[] = {
        {"", ""},
        {"|cat", ""},
        {"|LANG=C  'cat' -u", ""},
        {"|exec cat", ""},  // a builtin
        {"|$PAGER", ""},    // cannot be told before it runs
        {"|no-such-program-qx2 -o raw", "there is no command no-such-program-qx2"},
        {"|/no/such/program", "there is no command /no/such/program"},
        {"|   ", "needs a command"},
        {"/no/such/dir/LPT1", "there is no directory /no/such/dir"},
        {"/", "it is a directory"},
    };
    for (const auto& c : cases) {
        const auto problem = PrinterPort::settingProblem(c.setting);
        if (c.problem.empty()) {
            // The message is put together only when the expectation fails, that is when there is a
            // problem to dereference.
            EXPECT_FALSE(problem) << c.setting << ": " << *problem;
        } else {
            // An assertion rather than an expectation, because the next line dereferences the
            // result.
            ASSERT_TRUE(problem) << c.setting;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

TEST(Printer, ACommandIsHandedItsJobAndAFailureShowsOnceAtTheNextStatusRead) {
    const struct {
        std::string command;
        std::string report;  // part of what is told at the end; "" for a job that went well
    } cases[] = {
        {"|cat >/dev/null", ""},
        {"|true", ""},  // it need not read the job
        {"|echo request id is 7", ""},
        {"|false", "printing with 'false' failed (exit status 1)"},
        {"|echo out of toner >&2; exit 3", "(exit status 3); it said:\nout of toner"},
        {"|kill -9 $$", "killed by signal 9"},
        {"|no-such-program-qx2", "no-such-program-qx2: not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        MachineFixture pc;
        PrinterPort& printer = pc.machine.printer();
        printer.connect(c.command);
        for (char ch : std::string(70000, 'x')) {  // more than a pipe holds
            Regs r;
            // The byte fills AL and leaves AH at 0, the print function.
            r.ax = static_cast<std::uint8_t>(ch);
            platform::interrupt(0x17, r);
            // Every character is accepted, even for a command that is going to fail: its outcome
            // shows only after the job has ended.
            ASSERT_EQ(r.ah() & 0x29, 0);
        }
        printer.endJob();
        while (printer.commandsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool fails = !c.report.empty();
        // This read uses the failure up, so it must come before the check for 0x90 and cannot be
        // repeated.
        EXPECT_EQ(printerStatus(), fails ? 0x98 : 0x90);
        EXPECT_EQ(printerStatus(), 0x90);  // shown once; the next try may print again
        // Reading the status cleared only the status; the text of the failure is still there to be
        // collected.
        const std::string report = joined(printer.finish());
        if (fails) {
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
        } else {
            EXPECT_EQ(report, "");
        }
    }
}

TEST(Printer, ACommandThatNeverEndsDoesNotHoldTheProgramUp) {
    TempDirectory dir;
    const std::string pidFile = dir.file("pid");
    MachineFixture pc;
    PrinterPort& printer = pc.machine.printer();
    // The shell writes its own PID and then becomes sleep through exec, which keeps the PID, so
    // the file names the process that goes on running.
    printer.connect("|echo $$ >'" + pidFile + "'; exec sleep 30");
    Regs r;
    r.ax = 'x';
    platform::interrupt(0x17, r);
    printer.endJob();  // returns at once: the command is left to run
    EXPECT_TRUE(printer.commandsRunning());
    // A command still at work does not make the printer busy for the program.
    EXPECT_EQ(printerStatus(), 0x90);
    pid_t pid = 0;
    // Waits up to 500 * 10 ms = 5 s. While the file is missing or still empty the extraction fails
    // and pid stays 0, so the loop tries again.
    for (int i = 0; i < 500 && pid == 0; ++i) {
        std::ifstream(pidFile) >> pid;
        if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Far less than the 30 s the command sleeps, so finish has to give up waiting and name the
    // command instead.
    const std::string report = joined(printer.finish(std::chrono::milliseconds(50)));
    EXPECT_NE(report.find("the print command 'echo $$ >'" + pidFile +
                          "'; exec sleep 30' had not finished"),
              std::string::npos)
        << report;
    // Must hold before the kill below: a PID of 0 would send the signal to the test's own process
    // group.
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);  // the one we started, by the PID it recorded
}

}  // namespace
}  // namespace qx2
