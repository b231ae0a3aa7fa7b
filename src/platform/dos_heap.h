// The C library's heap in conventional memory: first fit in paragraphs from the heap's start
// (above the program image, where the program's start-up puts it) to the end of conventional
// memory, with a limit on how much may be held at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "platform/types.h"

namespace qx2 {

class DosHeap {
  public:
    static constexpr std::uint16_t kEndSegment = 0xA000;

    DosHeap(std::uint16_t startSegment, std::size_t limitBytes)
        : start_(startSegment), limit_(limitBytes) {}

    // A block of `bytes` at offset 0 of its own segment; null when it does not fit or would
    // go over the limit.
    FarPtr allocate(std::size_t bytes);
    // Gives a block back; anything that is not a block handed out is ignored.
    void release(FarPtr block);

    std::size_t inUse() const { return inUse_; }
    std::uint16_t start() const { return start_; }
    void setStart(std::uint16_t segment) { start_ = segment; }
    void setLimit(std::size_t bytes) { limit_ = bytes; }

  private:
    std::uint16_t start_;
    std::size_t limit_;
    std::map<std::uint16_t, std::uint32_t> blocks_;  // segment -> bytes
    std::size_t inUse_ = 0;
};

}  // namespace qx2
