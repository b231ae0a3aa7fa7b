// The C library's files and heap as the program calls them: each call is an entry point of the
// program, and DOS does the work.
#include "platform/machine.h"

namespace qx2 {

int Machine::fileOpen(const char* path, unsigned flags) {
    enter(costs_.serviceCall);
    return dos_.files().open(path, flags);
}

int Machine::fileRead(int handle, std::uint8_t* destination, std::uint16_t count) {
    enter(costs_.serviceCall);
    return dos_.files().read(handle, destination, count);
}

int Machine::fileWrite(int handle, const std::uint8_t* source, std::uint16_t count) {
    enter(costs_.serviceCall);
    return dos_.files().write(handle, source, count);
}

long Machine::fileSeek(int handle, long offset, int origin) {
    enter(costs_.serviceCall);
    return dos_.files().seek(handle, offset, origin);
}

FarPtr Machine::heapAllocate(std::size_t bytes) {
    enter(costs_.serviceCall);
    return dos_.heap().allocate(bytes);
}

void Machine::heapRelease(FarPtr block) {
    enter(costs_.serviceCall);
    dos_.heap().release(block);
}

}  // namespace qx2
