// The virtual PC: one object holding memory and every device, answering the program's port
// accesses and service calls as the chosen PC would, and delivering the timer and mouse
// interrupts at the program's entry points.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/output_file.h"
#include "platform/bios_data.h"
#include "platform/clock.h"
#include "platform/display_frame.h"
#include "platform/input_wait.h"
#include "platform/interrupt_controller.h"
#include "platform/interval_timer.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/personality.h"
#include "platform/printer_port.h"
#include "platform/types.h"
#include "platform/video_adapter.h"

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

// Thrown to end the program (DOS function 4Ch); front ends catch it.
struct ProgramExit {
    int status;
};

// Costs of the program's operations on the virtual clock.
struct OperationCosts {
    Nanoseconds portAccess = 1'000;
    Nanoseconds serviceCall = 20'000;
    Nanoseconds keyTest = 20'000;
    Nanoseconds videoWrite = 500;  // one byte to display memory over an ISA bus
};

class Machine final : private InputWait {
public:
    static constexpr std::uint32_t kMemorySize = 0x100000;
    // Above the vector table, the BIOS data and the program's code: where a program image (and,
    // above it, the heap) may begin.
    static constexpr std::uint16_t kFirstProgramSegment = 0x1000;
    static constexpr std::uint16_t kHeapEndSegment = 0xA000;
    static constexpr std::uint16_t kCodeSegment = 0x0900;  // program code the vectors can name

    Machine(const Personality& personality, std::unique_ptr<Clock> clock);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the platform calls of the running program go to.
    static Machine* current();
    static void setCurrent(Machine* machine);

    const Personality& personality() const { return personality_; }
    Clock& clock() { return *clock_; }
    Nanoseconds now() const { return clock_->now(); }
    VideoAdapter& video() { return video_; }
    const VideoAdapter& video() const { return video_; }
    // What the monitor shows now: the latched registers brought up to now, decoded for the
    // refresh in progress (or for refresh `refresh`). Valid until the next call.
    const DisplayFrame& display() { return displayAt(video_.frameNumber(now())); }
    const DisplayFrame& displayAt(std::uint64_t refresh) {
        video_.advanceTo(now());
        return display_.decode(video_, personality_.monochrome(), refresh);
    }
    PrinterPort& printer() { return printer_; }
    void setHost(Host* host) { host_ = host; }
    Host* host() const { return host_; }
    void setHostDeadline(Nanoseconds deadline) { hostDeadline_ = deadline; }

    // ---- Memory.
    std::uint8_t readByte(std::uint32_t linear) const;
    void writeByte(std::uint32_t linear, std::uint8_t value);
    std::uint16_t readWord(std::uint32_t linear) const;
    void writeWord(std::uint32_t linear, std::uint16_t value);
    // Direct view of conventional memory (below A0000h), for loaders and tests.
    std::uint8_t* conventional(std::uint32_t linear) { return &memory_[linear]; }
    std::uint8_t bdaByte(std::uint16_t offset) const { return bda_.byte(offset); }
    std::uint16_t bdaWord(std::uint16_t offset) const { return bda_.word(offset); }
    void setBdaByte(std::uint16_t offset, std::uint8_t value) { bda_.setByte(offset, value); }
    void setBdaWord(std::uint16_t offset, std::uint16_t value) { bda_.setWord(offset, value); }

    // ---- The program's operations (platform.h forwards here).
    void interrupt(std::uint8_t vector, Regs& regs);
    std::uint8_t inPort(std::uint16_t port);
    void outPort(std::uint16_t port, std::uint8_t value);
    void disableInterrupts();
    void enableInterrupts();
    bool interruptFlag() const { return interruptFlag_; }
    void busyWait(std::uint32_t iterations);
    FarPtr codeAddress(const std::function<void(Regs&)>& code, const void* identity);
    void callInterruptHandler(FarPtr address);
    bool keyWaiting();
    std::uint8_t readKey();
    void setBreakHandler(void (*handler)());
    void ignoreBreak() { breakIgnored_ = true; }
    [[noreturn]] void exitProgram(int status);
    int fileOpen(const char* path, unsigned flags);
    int fileRead(int handle, std::uint8_t* destination, std::uint16_t count);
    int fileWrite(int handle, const std::uint8_t* source, std::uint16_t count);
    long fileSeek(int handle, long offset, int origin);
    int fileClose(int handle);
    int openFileCount() const { return static_cast<int>(files_.size()); }
    FarPtr heapAllocate(std::size_t bytes);
    void heapRelease(FarPtr block);
    std::size_t heapInUse() const { return heapInUse_; }
    // The heap's first paragraph: the program's start-up puts it above the program image.
    void setHeapStart(std::uint16_t segment) { heapStart_ = segment; }
    std::uint16_t heapStart() const { return heapStart_; }
    void setHeapLimit(std::size_t bytes) { personality_.heapLimit = static_cast<std::uint32_t>(bytes); }
    void setDataDirectories(std::vector<std::string> directories) { dataDirectories_ = std::move(directories); }
    std::string dataFilePath(const std::string& name);
    // Marks that the main flow did something besides polling (for the hosts' idle test).
    void noteActivity() override {
        if (interruptDepth_ == 0) activity_ = true;
    }

    // ---- Input from the front end.
    // One keystroke into the BIOS keyboard buffer; dropped with a beep when it is full.
    void pressKey(std::uint8_t scanCode, std::uint8_t ascii) { keyboard_.store(scanCode, ascii); }
    void pressCtrlBreak();
    // Ends the run as a break does, without waiting for DOS to look for one (the window was
    // closed): the break is raised at the program's next entry point, wherever it is.
    void breakAtNextEntry() { breakForced_ = true; }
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
    void enter(Nanoseconds cost);
    std::uint32_t biosTicks() const { return bda_.dword(bda::kTickCount); }

    // ---- Text the program left for the DOS prompt: rows 0 to the cursor's row, trimmed.
    std::string textScreenForConsole() const;
    bool displayChangedSinceStart() const { return displayChanged_; }

    // The BIOS services, for the typed layer and tests.
    void videoBios(Regs& r);

    // Tests and tools may watch every port write of the program.
    using PortObserver = std::function<void(std::uint16_t port, std::uint8_t value)>;
    void setPortObserver(PortObserver observer) { portObserver_ = std::move(observer); }

private:
    void powerOn();
    void deliverInterrupts();
    void updateTimer();
    void dispatchVector(std::uint8_t vector, Regs& regs);
    void biosTimerHandler(Regs& regs);
    void deliverMouseEvent();
    bool mouseEventDue() const { return mouse_.eventDue(now()); }
    void inputPoll();
    bool pollForInput() override;
    void raiseBreakIfPending();
    bool dosBreakWordPending() const;
    void teletype(std::uint8_t character, std::uint8_t page, int attribute);
    void scrollUp(int lines, std::uint8_t fill, int top, int left, int bottom, int right);
    void setCursorPosition(std::uint8_t page, int row, int column);
    void setCursorType(std::uint16_t shape);
    void setVideoMode(std::uint8_t mode);
    void loadRomFont(int height, int block, bool recalculate);
    int textRows() const;
    void printerBios(Regs& r);
    void dosServices(Regs& r);

    Personality personality_;
    std::unique_ptr<Clock> clock_;
    std::vector<std::uint8_t> memory_;
    BiosDataArea bda_;
    VideoAdapter video_;
    DisplayDecoder display_;
    PrinterPort printer_;
    Host* host_ = nullptr;
    Nanoseconds hostDeadline_ = ~Nanoseconds{0};

    bool interruptFlag_ = true;
    int interruptDepth_ = 0;
    bool activity_ = false;
    int quietPolls_ = 0;
    std::uint8_t lastStatus_ = 0;  // the retrace bit last read, and how often it came again
    int statusRepeats_ = 0;
    bool displayChanged_ = false;
    bool modeSetSinceStart_ = false;
    int consoleStartRow_ = 0;  // where the program's own output began on the DOS screen

    IntervalTimer timer_;
    InterruptController pic_;
    Nanoseconds lastLatchTime_ = 0;  // the program's last timer latch, on the host's clock
    KeyboardBios keyboard_;
    MouseDriver mouse_;

    // Code that vectors and drivers can name.
    std::unordered_map<std::uint32_t, std::function<void(Regs&)>> code_;
    std::unordered_map<const void*, FarPtr> codeByIdentity_;
    std::uint16_t nextCodeOffset_ = 0x0010;

    // DOS.
    bool dosBreakPending_ = false;
    bool breakForced_ = false;
    void (*breakHandler_)() = nullptr;
    bool breakIgnored_ = false;
    bool inBreakHandler_ = false;
    int pendingExtendedScan_ = -1;
    struct OpenFile {
        int fd = -1;
        bool text = false;
        bool writable = false;
        bool failed = false;
        bool replacing = false;  // written through `output`, put in place on a clean close
        OutputFile output;
    };
    std::map<int, std::unique_ptr<OpenFile>> files_;
    int nextHandle_ = 5;
    std::vector<std::string> dataDirectories_;
    std::string lastDataPath_;  // a host path dataFilePath handed out
    std::map<std::uint16_t, std::uint32_t> heapBlocks_;  // segment -> bytes
    std::size_t heapInUse_ = 0;
    std::uint16_t heapStart_ = kFirstProgramSegment;
    bool printerJobOpen_ = false;

    OperationCosts costs_;
    PortObserver portObserver_;
};

}  // namespace qx2
