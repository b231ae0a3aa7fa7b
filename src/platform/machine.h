// The virtual PC: memory and the clock, the devices on its board, and the routing between them.
// The program's port accesses and service calls come in here (platform.h forwards them); the
// machine sends each to the device that answers it, and delivers the timer and mouse
// interrupts at the program's entry points.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "platform/bus.h"
#include "platform/clock.h"
#include "platform/code_table.h"
#include "platform/display_frame.h"
#include "platform/dos.h"
#include "platform/interrupt_controller.h"
#include "platform/interval_timer.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/personality.h"
#include "platform/printer_bios.h"
#include "platform/printer_port.h"
#include "platform/quiet_polls.h"
#include "platform/spin_pacer.h"
#include "platform/timer_bios.h"
#include "platform/types.h"
#include "platform/video_adapter.h"
#include "platform/video_bios.h"

namespace qx2 {

class Machine;

// What a front end does for the machine: feed it input and show it.
class Host {
public:
    virtual ~Host() = default;
    // The program asks for input and none is waiting. `quiet` is true when it has asked twice in
    // a row with nothing done in between: it is only waiting, and a host then lets time pass
    // (sleeping or jumping to machine.nextEventTime()). A host may queue input here.
    virtual void inputIdle(Machine& machine, bool quiet) = 0;
    // The time the host asked for with Machine::setHostDeadline has come.
    virtual void deadlineReached(Machine& machine) = 0;
};

// Costs of the program's operations on the virtual clock.
struct OperationCosts {
    Nanoseconds portAccess = 1'000;
    Nanoseconds serviceCall = 20'000;
    Nanoseconds keyTest = 20'000;
    Nanoseconds videoWrite = 500;  // one byte to display memory over an ISA bus
};

class Machine final : public Bus, private DosMachine {
public:
    static constexpr std::uint32_t kMemorySize = 0x100000;
    // Above the vector table, the BIOS data and the program's code: where a program image (and,
    // above it, the heap) may begin.
    static constexpr std::uint16_t kFirstProgramSegment = 0x1000;
    static constexpr std::uint16_t kCodeSegment = 0x0900;  // program code the vectors can name

    Machine(const Personality& personality, std::unique_ptr<Clock> clock);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the platform calls of the running program go to.
    static Machine* current() { return current_; }
    static void setCurrent(Machine* machine) { current_ = machine; }

    const Personality& personality() const { return personality_; }
    Clock& clock() { return *clock_; }
    // Every entry point asks for the time: the virtual clock's is read without a call.
    Nanoseconds now() const { return virtualClock_ ? virtualClock_->now() : clock_->now(); }
    void setHost(Host* host) { host_ = host; }
    Host* host() const { return host_; }
    void setHostDeadline(Nanoseconds deadline) {
        hostDeadline_ = deadline;
        quietUntil_ = std::min(quietUntil_, deadline);
    }

    // ---- The devices, for front ends, the typed service layer and tests.
    VideoAdapter& video() { return video_; }
    const VideoAdapter& video() const { return video_; }
    VideoBios& videoBios() { return videoBios_; }
    PrinterPort& printer() { return printer_; }
    // What the monitor shows now: the latched registers brought up to now, decoded for the
    // refresh in progress (or for refresh `refresh`). Valid until the next call.
    const DisplayFrame& display() { return displayAt(video_.frameNumber(now())); }
    const DisplayFrame& displayAt(std::uint64_t refresh) {
        video_.advanceTo(now());
        return display_.decode(video_, isMonochrome(personality_.adapter), refresh);
    }
    // Moves on each time display() or displayAt() decodes a new frame; while it stands still
    // they give the frame they gave before.
    std::uint64_t displayDecodes() const { return display_.decodes(); }

    // ---- Memory.
    std::uint8_t readByte(std::uint32_t linear) const override {
        linear &= 0xFFFFF;
        if (linear >= 0xA0000 && linear < 0xC0000) return video_.readMemory(linear);
        return memory_[linear];
    }
    void writeByte(std::uint32_t linear, std::uint8_t value) override {
        linear &= 0xFFFFF;
        if (linear < 0xA0000) {
            memory_[linear] = value;
        } else if (linear < 0xC0000) {
            spendOnVideoWrites(1);
            video_.writeMemory(linear, value);
            noteVideoWrite();
        }  // else ROM
    }
    // Two bytes in turn (a character and its attribute), as two writeByte calls store them and in
    // the same time.
    void writeBytePair(std::uint32_t first, std::uint8_t a, std::uint32_t second, std::uint8_t b) {
        first &= 0xFFFFF;
        second &= 0xFFFFF;
        if (first >= 0xA0000 && first < 0xC0000 && second >= 0xA0000 && second < 0xC0000) {
            spendOnVideoWrites(2);
            video_.writeMemory(first, a);
            video_.writeMemory(second, b);
            noteVideoWrite();
            return;
        }
        writeByte(first, a);
        writeByte(second, b);
    }
    // `count` consecutive bytes, as that many readByte/writeByte calls in order would move them,
    // taking the same time.
    void writeBlock(std::uint32_t linear, const std::uint8_t* bytes, std::size_t count) {
        // Most blocks lie in display memory as a whole: one spend, one store, one mark.
        if (linear >= 0xA0000 && linear < 0xC0000 && count > 0 && count <= 0xC0000 - linear) {
            spendOnVideoWrites(count);
            video_.writeBlock(linear, bytes, count);
            noteVideoWrite();
            return;
        }
        writeBlockInRegions(linear, bytes, count);
    }
    // Blocks of `size` bytes in turn, block i from sources[i] to linears[i], as that many
    // writeBlock calls move them and in the same time.
    void writeBlocks(const std::uint32_t* linears, const std::uint8_t* const* sources,
                     std::size_t blocks, std::size_t size) {
        bool display = size > 0;
        for (std::size_t i = 0; i < blocks; ++i) {
            display = display && linears[i] >= 0xA0000 && linears[i] < 0xC0000 &&
                      size <= 0xC0000 - linears[i];
        }
        if (!display) {
            for (std::size_t i = 0; i < blocks; ++i) writeBlock(linears[i], sources[i], size);
            return;
        }
        // All in display memory, with no entry point in between: one spend and one mark.
        spendOnVideoWrites(blocks * size);
        for (std::size_t i = 0; i < blocks; ++i) video_.writeBlock(linears[i], sources[i], size);
        noteVideoWrite();
    }
    void fillBlock(std::uint32_t linear, std::uint8_t value, std::size_t count);
    void readBlock(std::uint32_t linear, std::uint8_t* bytes, std::size_t count) const {
        if (linear >= 0xA0000 && linear < 0xC0000 && count <= 0xC0000 - linear) {
            video_.readBlock(linear, bytes, count);
            return;
        }
        readBlockInRegions(linear, bytes, count);
    }
    // Direct view of conventional memory (below A0000h), for loaders and tests.
    std::uint8_t* conventional(std::uint32_t linear) { return &memory_[linear]; }
    std::uint8_t bdaByte(std::uint16_t offset) const { return bda_.byte(offset); }
    std::uint16_t bdaWord(std::uint16_t offset) const { return bda_.word(offset); }
    void setBdaByte(std::uint16_t offset, std::uint8_t value) { bda_.setByte(offset, value); }
    void setBdaWord(std::uint16_t offset, std::uint16_t value) { bda_.setWord(offset, value); }
    // The vector table at 0000:0000.
    FarPtr interruptVector(std::uint8_t vector) const override;
    void setInterruptVector(std::uint8_t vector, FarPtr handler) override;

    // ---- The program's operations (platform.h forwards here).
    void interrupt(std::uint8_t vector, Regs& regs);
    std::uint8_t inPort(std::uint16_t port);
    void outPort(std::uint16_t port, std::uint8_t value) {
        enter(costs_.portAccess);
        noteActivity();
        if (portObserver_) portObserver_(port, value);
        // The ports programs write most, without the port search.
        if (video_.writeFrequentPort(port, value, now())) {
            displayChanged_ = true;
            return;
        }
        writeOtherPort(port, value);
    }
    void disableInterrupts();
    void enableInterrupts();
    bool interruptFlag() const { return interruptFlag_; }
    void busyWait(std::uint32_t iterations);
    // The program will poll the clock for about `duration` (see platform::waitingFor).
    void waitingFor(Nanoseconds duration);
    void pollingPass();
    // Reads input status register 1 at `port` until its retrace bit is `inRetrace` (see
    // platform::pollRetrace).
    void pollRetrace(std::uint16_t port, bool inRetrace);
    FarPtr codeAddress(const std::function<void(Regs&)>& code, const void* identity);
    void callInterruptHandler(FarPtr address);
    bool keyWaiting() { return dos_.keyWaiting(); }
    std::uint8_t readKey() { return dos_.readKey(); }
    void setBreakHandler(void (*handler)()) { dos_.setBreakHandler(handler); }
    void ignoreBreak() { dos_.ignoreBreak(); }
    [[noreturn]] void exitProgram(int status) { dos_.exitProgram(status); }
    int fileOpen(const char* path, unsigned flags);
    int fileRead(int handle, std::uint8_t* destination, std::uint16_t count);
    int fileWrite(int handle, const std::uint8_t* source, std::uint16_t count);
    long fileSeek(int handle, long offset, int origin);
    int fileClose(int handle) { return dos_.files().close(handle); }
    int openFileCount() const { return dos_.files().openCount(); }
    FarPtr heapAllocate(std::size_t bytes);
    void heapRelease(FarPtr block);
    std::size_t heapInUse() const { return dos_.heap().inUse(); }
    // The heap's first paragraph: the program's start-up puts it above the program image.
    void setHeapStart(std::uint16_t segment) { dos_.heap().setStart(segment); }
    std::uint16_t heapStart() const { return dos_.heap().start(); }
    void setHeapLimit(std::size_t bytes) { dos_.heap().setLimit(bytes); }
    void setDataDirectories(std::vector<std::string> directories) {
        dos_.files().setDataDirectories(std::move(directories));
    }
    std::string dataFilePath(const std::string& name) { return dos_.files().dataFilePath(name); }
    // Tells the host of each file the program wrote and closed cleanly.
    void setFileWrittenObserver(DosFiles::WrittenObserver observer) {
        dos_.files().setWrittenObserver(std::move(observer));
    }
    // Marks that the main flow did something besides polling (for the hosts' idle test).
    void noteActivity() override {
        if (interruptDepth_ == 0) quietPolls_.activity();
    }

    // ---- Input from the front end.
    // One keystroke into the BIOS keyboard buffer; dropped with a beep when it is full.
    void pressKey(std::uint8_t scanCode, std::uint8_t ascii) { keyboard_.store(scanCode, ascii); }
    void pressCtrlBreak();
    // Ends the run as a break does, without waiting for DOS to look for one (the window was
    // closed): the break is raised at the program's next entry point, wherever it is.
    void breakAtNextEntry() { dos_.forceBreak(); }
    void setShiftFlags(std::uint8_t flags) { keyboard_.setShiftFlags(flags); }
    bool keyboardBufferEmpty() const { return keyboard_.empty(); }
    // Mouse: an absolute position in the driver's coordinates, and the buttons held. They reach
    // the driver as its interrupt delivers them (see MouseDriver for how presses are held).
    void moveMouse(int x, int y) { mouse_.move(x, y); }
    void setMouseButtons(std::uint8_t buttons) { mouse_.setButtons(buttons); }
    // Mouse input given but not yet delivered to the driver (waiting for its time).
    bool mouseInputPending() const { return mouse_.inputPending(); }
    // The mouse driver's present range and granularity, for front ends that map host pointers.
    using MouseRange = MouseDriver::Range;
    MouseRange mouseRange() const { return mouse_.range(); }
    bool mouseHandlerInstalled() const { return mouse_.handlerInstalled(); }
    bool mouseDriverPresent() const { return mouse_.present(); }

    // ---- Time.
    // The next time something happens by itself (a timer tick, a queued mouse event).
    Nanoseconds nextEventTime() const;
    // Lets time pass to `deadline` (or the next event before it), delivering what falls due.
    void idleUntil(Nanoseconds deadline);
    // An entry point of the program: time for the operation passes and due interrupts run.
    void enter(Nanoseconds cost) override {
        if (virtualClock_) {
            virtualClock_->spend(cost);
        } else {
            clock_->spend(cost);
        }
        deliverInterrupts();
    }
    std::uint32_t biosTicks() const { return timerBios_.ticks(); }

    // ---- Text the program left for the DOS prompt: rows 0 to the cursor's row, trimmed.
    std::string textScreenForConsole() const;
    // Whether the program has changed the display DOS left (the window opens only then).
    bool displayChangedSinceStart() const {
        return displayChanged_ || videoBios_.reprogrammedDisplay();
    }

    // Tests and tools may watch every port write of the program.
    using PortObserver = std::function<void(std::uint16_t port, std::uint8_t value)>;
    void setPortObserver(PortObserver observer) { portObserver_ = std::move(observer); }

private:
    void powerOn();
    void deliverInterrupts() {
        // Most entries come between two ticks with nothing waiting.
        if (now() < quietUntil_ && pic_.requests() == 0 && !mouse_.inputPending() &&
            !dos_.breakForced()) {
            return;
        }
        deliverAndNoteQuietTime();
    }
    // Kept out of the entry points, which mostly find nothing due.
    [[gnu::noinline]] void deliverAndNoteQuietTime();
    void deliverDueInterrupts();
    void writeOtherPort(std::uint16_t port, std::uint8_t value);
    void updateTimer();
    void dispatchVector(std::uint8_t vector, Regs& regs);
    // Runs a handler as the processor does an interrupt: interrupts off, the flags back after.
    void runInterruptHandler(FarPtr handler, Regs& regs);
    void raiseInterrupt(std::uint8_t vector) override;
    void biosTimerHandler();
    void deliverMouseEvent();
    bool mouseEventDue() const { return mouse_.eventDue(now()); }
    void inputPoll();
    bool pollForInput() override;
    // On the virtual clock, lets pass at once the time of the coming reads of status `port` that
    // would find what the last one found and deliver nothing.
    void skipUnchangedStatusReads(std::uint16_t port);
    // On the host's clock, sleeps until the retrace bit next changes, delivering what falls due
    // before; false when the wait is better left to the reads.
    bool sleepToRetraceEdge(std::uint16_t port);
    void spendOnVideoWrites(std::size_t bytes) {
        // Display memory sits on the slow expansion bus: each byte written takes its time.
        if (virtualClock_) {
            virtualClock_->spend(costs_.videoWrite * bytes);
        } else {
            spendOnVideoWritesByteByByte(bytes);
        }
    }
    void spendOnVideoWritesByteByByte(std::size_t bytes);
    void noteVideoWrite() {
        noteActivity();
        if (!videoBios_.writingConsole()) displayChanged_ = true;
    }
    void readBlockInRegions(std::uint32_t linear, std::uint8_t* bytes, std::size_t count) const;
    void writeBlockInRegions(std::uint32_t linear, const std::uint8_t* bytes, std::size_t count);
    template <typename Piece>
    static void eachRegion(std::uint32_t linear, std::size_t count, Piece piece);

    static inline Machine* current_ = nullptr;

    Personality personality_;
    std::unique_ptr<Clock> clock_;
    VirtualClock* virtualClock_ = nullptr;  // clock_ when it is virtual
    SpinPacer pacer_{*clock_};  // used on the host's clock only
    OperationCosts costs_;
    std::vector<std::uint8_t> memory_;
    BiosDataArea bda_;
    Host* host_ = nullptr;
    Nanoseconds hostDeadline_ = ~Nanoseconds{0};
    // Before this moment an entry point has nothing to deliver, as long as no interrupt request,
    // mouse input or forced break is waiting: the next tick, or the host's deadline if sooner.
    Nanoseconds quietUntil_ = 0;
    // The polled wait announced last: before this its passes cannot find their moment. The
    // start of its last pass and the time between the last two.
    Nanoseconds pollingUnfinishedUntil_ = 0;
    Nanoseconds lastPass_ = 0;
    Nanoseconds passLength_ = 0;

    // The processor and the flow of the program.
    bool interruptFlag_ = true;
    int interruptDepth_ = 0;
    QuietPolls quietPolls_;
    bool displayChanged_ = false;
    int consoleStartRow_ = 0;  // where the program's own output began on the DOS screen
    CodeTable code_{kCodeSegment};  // what the vectors and the drivers can point at
    PortObserver portObserver_;

    // The board.
    VideoAdapter video_;
    DisplayDecoder display_;
    PrinterPort printer_;
    IntervalTimer timer_;
    InterruptController pic_;
    // The BIOS, DOS and the mouse driver.
    VideoBios videoBios_;
    TimerBios timerBios_;
    KeyboardBios keyboard_;
    PrinterBios printerBios_;
    MouseDriver mouse_;
    Dos dos_;
};

}  // namespace qx2
