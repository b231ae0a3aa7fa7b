// The BIOS data area (segment 0040h): the offsets the BIOS keeps and the program reads, and a
// view of those 256 bytes for the devices that keep them.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace qx2::bda {

inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint32_t kLinear = 0x400;
inline constexpr std::uint16_t kSize = 0x100;

inline constexpr std::uint16_t kPrinterPorts = 0x08;  // LPT1-LPT3 base ports
inline constexpr std::uint16_t kEquipment = 0x10;
// Equipment word bits: a diskette drive, and the display at power-on (bits 4-5).
inline constexpr std::uint16_t kEquipmentDiskette = 0x0001;
inline constexpr std::uint16_t kEquipmentColour80 = 0x0020;
inline constexpr std::uint16_t kEquipmentMono80 = 0x0030;
inline constexpr std::uint16_t kShiftFlags = 0x17;
inline constexpr std::uint16_t kKeyboardHead = 0x1A;
inline constexpr std::uint16_t kKeyboardTail = 0x1C;
inline constexpr std::uint16_t kKeyboardBuffer = 0x1E;
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kColumns = 0x4A;
inline constexpr std::uint16_t kPageSize = 0x4C;
inline constexpr std::uint16_t kPageStart = 0x4E;
inline constexpr std::uint16_t kCursorPositions = 0x50;  // a word per page: row high, column low
inline constexpr std::uint16_t kCursorEnd = 0x60;
inline constexpr std::uint16_t kCursorStart = 0x61;
inline constexpr std::uint16_t kActivePage = 0x62;
inline constexpr std::uint16_t kCrtcPort = 0x63;
inline constexpr std::uint16_t kModeSelect = 0x65;
inline constexpr std::uint16_t kPaletteSelect = 0x66;
inline constexpr std::uint16_t kTickCount = 0x6C;
inline constexpr std::uint16_t kMidnight = 0x70;
inline constexpr std::uint16_t kBreakFlag = 0x71;
inline constexpr std::uint16_t kPrinterTimeout = 0x78;
// Where the keyboard buffer begins and ends (an AT BIOS keeps them here).
inline constexpr std::uint16_t kKeyboardBufferStart = 0x80;
inline constexpr std::uint16_t kKeyboardBufferLimit = 0x82;
inline constexpr std::uint16_t kRows = 0x84;
inline constexpr std::uint16_t kCharHeight = 0x85;
inline constexpr std::uint16_t kEgaMisc = 0x87;
inline constexpr std::uint16_t kEgaSwitches = 0x88;
inline constexpr std::uint16_t kVgaFlags = 0x89;
inline constexpr std::uint16_t kDisplayCombination = 0x8A;

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// The cursor position word of a display page (0-7).
constexpr std::uint16_t cursorPosition(int page) {
    return static_cast<std::uint16_t>(kCursorPositions + 2 * (page & 7));
}

}  // namespace qx2::bda

namespace qx2 {

// The data area's bytes in conventional memory, little-endian as the processor reads them.
class BiosDataArea {
  public:
    explicit BiosDataArea(std::uint8_t* bytes) : bytes_(bytes) {}

    std::uint8_t byte(std::uint16_t offset) const { return bytes_[offset]; }
    std::uint16_t word(std::uint16_t offset) const {
        return makeWord(bytes_[offset + 1], bytes_[offset]);
    }
    std::uint32_t dword(std::uint16_t offset) const {
        return word(offset) |
               static_cast<std::uint32_t>(word(static_cast<std::uint16_t>(offset + 2))) << 16;
    }
    void setByte(std::uint16_t offset, std::uint8_t value) { bytes_[offset] = value; }
    void setWord(std::uint16_t offset, std::uint16_t value) {
        bytes_[offset] = lowByte(value);
        bytes_[offset + 1] = highByte(value);
    }
    void setDword(std::uint16_t offset, std::uint32_t value) {
        setWord(offset, static_cast<std::uint16_t>(value & 0xFFFF));
        setWord(static_cast<std::uint16_t>(offset + 2), static_cast<std::uint16_t>(value >> 16));
    }

  private:
    std::uint8_t* bytes_;
};

}  // namespace qx2
