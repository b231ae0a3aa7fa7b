// The code that vectors and drivers can point at: the BIOS's own handlers at their places in
// ROM, and the program's handlers, each given an address of its own in one code segment the
// first time the program names it.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/types.h"

namespace qx2 {

class CodeTable {
  public:
    using Code = std::function<void(Regs&)>;

    explicit CodeTable(std::uint16_t segment) : segment_(segment) {}

    // Code at a fixed address (a handler in ROM).
    void place(FarPtr at, Code code);
    // The address of the program's code `identity`: a new one the first time, the same one
    // after that (the code given again is not kept).
    FarPtr addressOf(const Code& code, const void* identity);
    // Runs the code at `at` with `regs`; false when nothing is there and nothing ran.
    bool call(FarPtr at, Regs& regs);

  private:
    std::uint16_t segment_;
    std::uint16_t nextOffset_ = 0x0010;
    std::unordered_map<std::uint32_t, Code> code_;
    std::unordered_map<const void*, FarPtr> byIdentity_;
};

}  // namespace qx2
