// Basic types of the virtual PC: far references and the register file of a service call.
#pragma once

#include <cstdint>

namespace qx2 {

// A real-mode far reference: 16-bit offset, then 16-bit segment (the byte order in memory).
struct FarPtr {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;

    constexpr bool isNull() const { return offset == 0 && segment == 0; }
    constexpr std::uint32_t linear() const {
        return (static_cast<std::uint32_t>(segment) << 4) + offset;
    }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

constexpr std::uint8_t lowByte(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t highByte(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
constexpr std::uint16_t makeWord(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

// The registers a BIOS, DOS or driver service reads and writes.
struct Regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool carry = false;
    bool zero = false;

    std::uint8_t al() const { return lowByte(ax); }
    std::uint8_t ah() const { return highByte(ax); }
    std::uint8_t bl() const { return lowByte(bx); }
    std::uint8_t bh() const { return highByte(bx); }
    std::uint8_t cl() const { return lowByte(cx); }
    std::uint8_t ch() const { return highByte(cx); }
    std::uint8_t dl() const { return lowByte(dx); }
    std::uint8_t dh() const { return highByte(dx); }
    void setAl(std::uint8_t v) { ax = makeWord(ah(), v); }
    void setAh(std::uint8_t v) { ax = makeWord(v, al()); }
    void setBl(std::uint8_t v) { bx = makeWord(bh(), v); }
    void setBh(std::uint8_t v) { bx = makeWord(v, bl()); }
    void setCl(std::uint8_t v) { cx = makeWord(ch(), v); }
    void setCh(std::uint8_t v) { cx = makeWord(v, cl()); }
    void setDl(std::uint8_t v) { dx = makeWord(dh(), v); }
    void setDh(std::uint8_t v) { dx = makeWord(v, dl()); }
};

}  // namespace qx2
