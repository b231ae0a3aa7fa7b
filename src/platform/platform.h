// The program's one door to the machine it runs on. Every call goes to the virtual PC that the
// front end started the program on; each is one operation of DOS, the BIOS, the C library or the
// hardware, with the effect a real PC gives it. Port accesses, service calls, key tests, busy
// waits and the other calls below are the points where pending hardware interrupts (the timer
// tick, the mouse) are delivered; plain memory accesses are not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace qx2::platform {

// ---- Software interrupts: int 10h (video), 16h (keyboard), 17h (printer), 21h (DOS),
// 33h (mouse). Registers in, registers out, as the services define them.
void interrupt(std::uint8_t vector, Regs& regs);

// ---- Ports.
std::uint8_t inPort(std::uint16_t port);
void outPort(std::uint16_t port, std::uint8_t value);
// A 16-bit OUT: the low byte goes to `port`, the high byte to `port` + 1.
void outPortWord(std::uint16_t port, std::uint16_t value);
// Reads input status register 1 at `port` over and over until its vertical retrace bit (bit 3)
// is set (`inRetrace`) or clear: a tight loop of IN instructions, each taking its time.
void pollRetrace(std::uint16_t port, bool inRetrace);

// ---- Memory at segment:offset (the 1 MiB real-mode address space, display memory included).
std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset);
std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset);
void pokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void pokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
inline std::uint8_t peekByte(FarPtr p) { return peekByte(p.segment, p.offset); }
inline void pokeByte(FarPtr p, std::uint8_t v) { pokeByte(p.segment, p.offset, v); }
// Block moves; `copyWithin` behaves like memmove. Each takes the time and has the effect of
// moving its bytes one by one in ascending order (REP MOVSB, REP STOSB).
void copyToMemory(FarPtr destination, const void* source, std::size_t count);
// `count` words, each low byte first (REP MOVSW): a row of character and attribute cells.
void copyWordsToMemory(FarPtr destination, const std::uint16_t* words, std::size_t count);
void copyFromMemory(void* destination, FarPtr source, std::size_t count);
// `blocks` blocks of `size` bytes, block i between destinations[i] and sources[i], each moved as
// copyToMemory or copyFromMemory moves it, one after another (the glyphs of a block of cells).
void copyBlocksToMemory(const FarPtr* destinations, const std::uint8_t* const* sources,
                        std::size_t blocks, std::size_t size);
void copyBlocksFromMemory(std::uint8_t* const* destinations, const FarPtr* sources,
                          std::size_t blocks, std::size_t size);
// `blocks` rows of `count` words, row i from sources[i] to destinations[i], each moved as
// copyWordsToMemory moves it, one after another (a page of rows of cells).
void copyWordBlocksToMemory(const FarPtr* destinations, const std::uint16_t* const* sources,
                            std::size_t blocks, std::size_t count);
void copyWithin(FarPtr destination, FarPtr source, std::size_t count);
void fillMemory(FarPtr destination, std::uint8_t value, std::size_t count);

// ---- The processor's interrupt flag (CLI, STI, PUSHF/POPF).
void disableInterrupts();
void enableInterrupts();
bool interruptsEnabled();
void restoreInterruptFlag(bool enabled);

// A counted empty loop of `iterations` passes; its length follows the processor's pace.
void busyWait(std::uint32_t iterations);
// Says that the program is about to spend about `microseconds` polling the clock for a moment
// to come. Nothing the program can see changes, and no interrupt is delivered here; a PC that
// runs on the host's clock sleeps through most of the wait instead of letting the polls spin.
void waitingFor(std::uint32_t microseconds);
// Marks the start of each pass of the polling loop waitingFor announced. Every pass must do the
// same, reading only what follows from the time; then, where nothing falls due, the time of
// whole passes that could not yet have found the moment may pass at once. Nothing the program
// can see changes.
void pollingPass();

// ---- Code that the hardware or a driver calls: interrupt handlers and the mouse event handler.
using Handler = void (*)(Regs& regs);
// The far address under which `handler` can be installed in the vector table or handed to a
// driver. The same handler always gets the same address.
FarPtr codeAddress(Handler handler);
// Calls the handler at `address` as an interrupt handler (flags pushed, interrupts off), as a
// hook calls the handler it replaced.
void callInterruptHandler(FarPtr address);

// ---- C library console: key test and unechoed read. An extended key arrives as 0, then its
// scan code at the next read. Both notice Ctrl-C and Ctrl-Break as DOS does and raise the
// interrupt signal.
bool keyWaiting();
std::uint8_t readKey();

// ---- The interrupt signal (Ctrl-C, Ctrl-Break).
using BreakHandler = void (*)();
void setBreakHandler(BreakHandler handler);
void ignoreBreak();

// Ends the program with `status`. Never returns.
[[noreturn]] void exitProgram(int status);

// ---- C library files. Flags in the DOS C library's numbering (write-only, create, truncate,
// text and no-inherit together are 4381h).
inline constexpr unsigned kOpenReadOnly = 0x0000;
inline constexpr unsigned kOpenWriteOnly = 0x0001;
inline constexpr unsigned kOpenReadWrite = 0x0002;
inline constexpr unsigned kOpenCreate = 0x0100;
inline constexpr unsigned kOpenTruncate = 0x0200;
inline constexpr unsigned kOpenExclusive = 0x0400;
inline constexpr unsigned kOpenText = 0x4000;
inline constexpr unsigned kOpenBinary = 0x8000;
inline constexpr unsigned kOpenNoInherit = 0x0080;
// Returns a handle (>= 0) or -1. The name is a DOS name (code page 437, "\" or "/" between
// folders, blanks around it ignored); one with * ? " < > | or a control character is refused.
// Only a regular file is opened for reading. A file opened for writing with create and truncate
// is written to a new file beside the target and takes the target's place when it is closed
// without error, so a failed save never destroys the old file; a device is written straight.
int fileOpen(const char* path, unsigned flags);
// Bytes read or written, or -1. In text mode each LF is written as CR LF.
int fileRead(int handle, FarPtr destination, std::uint16_t count);
int fileRead(int handle, void* destination, std::uint16_t count);
int fileWrite(int handle, FarPtr source, std::uint16_t count);
// The new position, or -1. origin: 0 start, 1 current, 2 end.
long fileSeek(int handle, long offset, int origin);
// 0, or -1 when the file could not be completed (its data is then not put in place).
int fileClose(int handle);
// Picture-file lookup: where a data file of this name is found (the current directory first,
// then the installed data directory); the name itself when it is found nowhere.
const char* dataFilePath(const char* name);

// ---- C library heap, in conventional memory. A null FarPtr means the request failed.
FarPtr heapAllocate(std::size_t bytes);
void heapRelease(FarPtr block);
// Puts the heap's start at `segment`: the start-up code calls it once it has placed the program
// image below, before anything is allocated.
void setHeapStart(std::uint16_t segment);

}  // namespace qx2::platform
