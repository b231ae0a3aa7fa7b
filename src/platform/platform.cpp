// One-line forwards from the program's platform calls to the machine it runs on.
#include "platform/platform.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace qx2::platform {
namespace {

// Dereferences the current machine without a test, so one must be current before any function here
// is called.
Machine& pc() { return *Machine::current(); }

}  // namespace

void interrupt(std::uint8_t vector, Regs& regs) { pc().interrupt(vector, regs); }
std::uint8_t inPort(std::uint16_t port) { return pc().inPort(port); }
void outPort(std::uint16_t port, std::uint8_t value) { pc().outPort(port, value); }
void pollRetrace(std::uint16_t port, bool inRetrace) { pc().pollRetrace(port, inRetrace); }
// Two byte writes, low byte first, so an index and its data can go out in one call: 0F02h to port
// 3C4h writes 02h to 3C4h and then 0Fh to 3C5h.
void outPortWord(std::uint16_t port, std::uint16_t value) {
    pc().outPort(port, lowByte(value));
    pc().outPort(static_cast<std::uint16_t>(port + 1), highByte(value));
}

std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset) {
    return pc().readByte(FarPtr{offset, segment}.linear());
}
std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) {
    // The offset of the high byte is cut to 16 bits, so a word at offset FFFFh takes its high byte
    // from offset 0 of the same segment.
    return makeWord(peekByte(segment, static_cast<std::uint16_t>(offset + 1)),
                    peekByte(segment, offset));
}
void pokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    pc().writeByte(FarPtr{offset, segment}.linear(), value);
}
void pokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    // Both addresses are worked out separately because the high byte wraps within the segment, as
    // in peekWord. The pair goes to the machine in one call.
    pc().writeBytePair(FarPtr{offset, segment}.linear(), lowByte(value),
                       FarPtr{static_cast<std::uint16_t>(offset + 1), segment}.linear(),
                       highByte(value));
}

void copyToMemory(FarPtr destination, const void* source, std::size_t count) {
    // Only the start becomes a linear address. The block runs on from there and does not return to
    // offset 0 at the end of the segment, unlike the second byte of pokeWord.
    pc().writeBlock(destination.linear(), static_cast<const std::uint8_t*>(source), count);
}

void copyWordsToMemory(FarPtr destination, const std::uint16_t* words, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // The words already lie low byte first.
        pc().writeBlock(destination.linear(), reinterpret_cast<const std::uint8_t*>(words),
                        2 * count);
        return;
    }
    // In pieces through a buffer of bytes, each word low byte first.
    constexpr std::size_t kPiece = 256;
    // Holds one piece of 256 words, 512 bytes, so that no allocation is needed: 600 words go out
    // as 256, 256 and 88.
    std::uint8_t bytes[2 * kPiece];
    std::uint32_t at = destination.linear();
    while (count > 0) {
        const std::size_t n = std::min(count, kPiece);
        for (std::size_t i = 0; i < n; ++i) {
            bytes[2 * i] = lowByte(words[i]);
            bytes[2 * i + 1] = highByte(words[i]);
        }
        pc().writeBlock(at, bytes, 2 * n);
        // The linear address advances in bytes while words and count advance in words.
        at += static_cast<std::uint32_t>(2 * n);
        words += n;
        count -= n;
    }
}

void copyFromMemory(void* destination, FarPtr source, std::size_t count) {
    pc().readBlock(source.linear(), static_cast<std::uint8_t*>(destination), count);
}

void copyBlocksToMemory(const FarPtr* destinations, const std::uint8_t* const* sources,
                        std::size_t blocks, std::size_t size) {
    // The linear addresses are gathered in a fixed array, so a long list goes out in batches: 40
    // blocks as 16, 16 and 8. With no blocks nothing is called.
    constexpr std::size_t kBatch = 16;
    std::uint32_t linears[kBatch];
    while (blocks > 0) {
        const std::size_t n = std::min(blocks, kBatch);
        for (std::size_t i = 0; i < n; ++i) linears[i] = destinations[i].linear();
        pc().writeBlocks(linears, sources, n, size);
        destinations += n;
        sources += n;
        blocks -= n;
    }
}

void copyWordBlocksToMemory(const FarPtr* destinations, const std::uint16_t* const* sources,
                            std::size_t blocks, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // The words already lie low byte first: the rows are blocks of bytes.
        constexpr std::size_t kBatch = 32;
        // Only the pointers are converted, 32 rows at a time; the cells themselves are not copied
        // here. A page of 25 rows of 80 cells fits in one pass, with blocks of 160 bytes, which
        // copyBlocksToMemory then splits into 16 and 9.
        const std::uint8_t* bytes[kBatch];
        for (std::size_t done = 0; done < blocks; done += kBatch) {
            const std::size_t n = std::min(blocks - done, kBatch);
            for (std::size_t i = 0; i < n; ++i) {
                bytes[i] = reinterpret_cast<const std::uint8_t*>(sources[done + i]);
            }
            copyBlocksToMemory(destinations + done, bytes, n, 2 * count);
        }
        return;
    }
    // On a big-endian host each row needs its bytes swapped, which copyWordsToMemory does.
    for (std::size_t i = 0; i < blocks; ++i) copyWordsToMemory(destinations[i], sources[i], count);
}

void copyBlocksFromMemory(std::uint8_t* const* destinations, const FarPtr* sources,
                          std::size_t blocks, std::size_t size) {
    const Machine& machine = pc();
    for (std::size_t i = 0; i < blocks; ++i) {
        machine.readBlock(sources[i].linear(), destinations[i], size);
    }
}

void copyWithin(FarPtr destination, FarPtr source, std::size_t count) {
    // The whole source is read before the first byte is written, so the two ranges may overlap in
    // either direction.
    std::vector<std::uint8_t> buffer(count);
    copyFromMemory(buffer.data(), source, count);
    copyToMemory(destination, buffer.data(), count);
}

void fillMemory(FarPtr destination, std::uint8_t value, std::size_t count) {
    pc().fillBlock(destination.linear(), value, count);
}

void disableInterrupts() { pc().disableInterrupts(); }
void enableInterrupts() { pc().enableInterrupts(); }
bool interruptsEnabled() { return pc().interruptFlag(); }
// Takes the state that interruptsEnabled gave before a disableInterrupts. Putting that back,
// rather than simply enabling, keeps a section nested in another from turning interrupts on too
// early.
void restoreInterruptFlag(bool enabled) {
    if (enabled) {
        pc().enableInterrupts();
    } else {
        pc().disableInterrupts();
    }
}

void busyWait(std::uint32_t iterations) { pc().busyWait(iterations); }
void pollingPass() { pc().pollingPass(); }
void waitingFor(std::uint32_t microseconds) {
    // The cast comes before the multiplication, so that the product is not formed in 32 bits:
    // 5,000,000 microseconds are 5,000,000,000 ns, more than 32 bits hold.
    pc().waitingFor(static_cast<Nanoseconds>(microseconds) * 1'000);
}

FarPtr codeAddress(Handler handler) {
    // The machine is given a callable and, beside it, the function's own address. The address
    // serves as the identity by which the same handler can be recognised, since callables cannot
    // be compared with each other.
    return pc().codeAddress([handler](Regs& r) { handler(r); },
                            reinterpret_cast<const void*>(handler));
}

void callInterruptHandler(FarPtr address) { pc().callInterruptHandler(address); }

bool keyWaiting() { return pc().keyWaiting(); }
std::uint8_t readKey() { return pc().readKey(); }
void setBreakHandler(BreakHandler handler) { pc().setBreakHandler(handler); }
void ignoreBreak() { pc().ignoreBreak(); }
[[noreturn]] void exitProgram(int status) { pc().exitProgram(status); }

int fileOpen(const char* path, unsigned flags) { return pc().fileOpen(path, flags); }

// Reads into a host buffer first, then copies just the bytes that arrived. At the end of the file
// (0) or on failure (-1) the program's memory is left untouched.
int fileRead(int handle, FarPtr destination, std::uint16_t count) {
    std::vector<std::uint8_t> buffer(count);
    const int n = pc().fileRead(handle, buffer.data(), count);
    if (n > 0) copyToMemory(destination, buffer.data(), static_cast<std::size_t>(n));
    return n;
}

// The destination is host memory here, so the bytes need no buffer in between.
int fileRead(int handle, void* destination, std::uint16_t count) {
    return pc().fileRead(handle, static_cast<std::uint8_t*>(destination), count);
}

int fileWrite(int handle, FarPtr source, std::uint16_t count) {
    std::vector<std::uint8_t> buffer(count);
    // All `count` bytes are taken from the machine's memory before the write, even if the write
    // then accepts fewer.
    copyFromMemory(buffer.data(), source, count);
    return pc().fileWrite(handle, buffer.data(), count);
}

long fileSeek(int handle, long offset, int origin) { return pc().fileSeek(handle, offset, origin); }
int fileClose(int handle) { return pc().fileClose(handle); }

const char* dataFilePath(const char* name) {
    // Keeps the characters alive after the return. The next call overwrites them, so a caller that
    // needs two paths must copy the first.
    static std::string path;
    path = pc().dataFilePath(name);
    return path.c_str();
}

FarPtr heapAllocate(std::size_t bytes) { return pc().heapAllocate(bytes); }
void heapRelease(FarPtr block) { pc().heapRelease(block); }
void setHeapStart(std::uint16_t segment) { pc().setHeapStart(segment); }

}  // namespace qx2::platform
