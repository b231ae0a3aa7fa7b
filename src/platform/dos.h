// DOS as the program meets it: int 21h, the C library's console (key test and read) with Ctrl-C
// and Ctrl-Break raising int 23h, the files, the heap, and the end of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/dos_heap.h"
#include "platform/input_wait.h"
#include "platform/keyboard_bios.h"
#include "platform/printer_port.h"
#include "platform/types.h"

namespace qx2 {

// Thrown to end the program (DOS function 4Ch); front ends catch it.
struct ProgramExit {
    int status;
};

// What DOS asks of the PC beneath it.
class DosMachine : public InputWait {
  public:
    // An entry point of the program: the operation's time passes and due interrupts run.
    virtual void enter(Nanoseconds cost) = 0;
    virtual FarPtr interruptVector(std::uint8_t vector) const = 0;
    virtual void setInterruptVector(std::uint8_t vector, FarPtr handler) = 0;
    // Calls the handler the vector names, as an INT instruction does.
    virtual void raiseInterrupt(std::uint8_t vector) = 0;
};

class Dos {
  public:
    struct Settings {
        bool desqview = false;    // DESQview answers its presence test
        std::uint16_t heapStart;  // the heap's first paragraph until the program sets it
        std::size_t heapLimit;    // bytes the program may hold at once
        Nanoseconds keyTestCost;  // the C library's key test and read, each
    };

    Dos(KeyboardBios& keyboard, PrinterPort& printer, DosMachine& machine, const Settings& settings)
        : keyboard_(keyboard),
          printer_(printer),
          machine_(machine),
          desqview_(settings.desqview),
          keyTestCost_(settings.keyTestCost),
          heap_(settings.heapStart, settings.heapLimit) {}

    DosFiles& files() { return files_; }
    const DosFiles& files() const { return files_; }
    DosHeap& heap() { return heap_; }
    const DosHeap& heap() const { return heap_; }

    // ---- The C library's console: each looks for a break first, as DOS does at every console
    // check. An extended key reads as 0, then its scan code.
    bool keyWaiting();
    std::uint8_t readKey();

    // ---- The interrupt signal.
    void setBreakHandler(void (*handler)());
    void ignoreBreak() { breakIgnored_ = true; }
    // DOS's int 1Bh handler notes a Ctrl-Break for the next console check.
    void noteCtrlBreak() { ctrlBreakPending_ = true; }
    // A break raised at the next entry point, not only at a console check.
    void forceBreak() { breakForced_ = true; }
    bool breakForced() const { return breakForced_; }
    // At a console check: Ctrl-C at the head of the buffer or a noted Ctrl-Break raises int 23h.
    void raiseBreakIfPending();
    // DOS's own int 23h handler: the program's break handler, or the end of the program.
    void breakInterrupt();

    // Ends the program: the print job it left open ends, its files are closed.
    [[noreturn]] void exitProgram(int status);

    // Decodes the registers of an int 21h call.
    void handleInterrupt(Regs& r);

  private:
    KeyboardBios& keyboard_;
    PrinterPort& printer_;
    DosMachine& machine_;
    bool desqview_;
    Nanoseconds keyTestCost_;
    DosFiles files_;
    DosHeap heap_;

    bool ctrlBreakPending_ = false;
    bool breakForced_ = false;
    void (*breakHandler_)() = nullptr;
    bool breakIgnored_ = false;
    bool inBreakHandler_ = false;
    int pendingExtendedScan_ = -1;
};

}  // namespace qx2
