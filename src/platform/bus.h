// The processor's view of memory: the 1 MiB real-mode address space, display memory decoded by
// the video adapter. The BIOS reaches display memory and the program's buffers through it as
// the program does.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qx2 {

class Bus {
  public:
    virtual ~Bus() = default;
    virtual std::uint8_t readByte(std::uint32_t linear) const = 0;
    virtual void writeByte(std::uint32_t linear, std::uint8_t value) = 0;

    std::uint8_t readByte(FarPtr at) const { return readByte(at.linear()); }
    std::uint16_t readWord(std::uint32_t linear) const {
        return makeWord(readByte(linear + 1), readByte(linear));
    }
    void writeWord(std::uint32_t linear, std::uint16_t value) {
        writeByte(linear, lowByte(value));
        writeByte(linear + 1, highByte(value));
    }
};

}  // namespace qx2
