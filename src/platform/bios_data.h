// Offsets in the BIOS data area (segment 0040h) that the BIOS keeps and the program reads.
#pragma once

#include <cstdint>

namespace qx2::bda {

inline constexpr std::uint16_t kSegment = 0x0040;
inline constexpr std::uint16_t kEquipment = 0x10;
inline constexpr std::uint16_t kShiftFlags = 0x17;
inline constexpr std::uint16_t kKeyboardHead = 0x1A;
inline constexpr std::uint16_t kKeyboardTail = 0x1C;
inline constexpr std::uint16_t kKeyboardBuffer = 0x1E;
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kColumns = 0x4A;
inline constexpr std::uint16_t kPageSize = 0x4C;
inline constexpr std::uint16_t kPageStart = 0x4E;
inline constexpr std::uint16_t kCursorPositions = 0x50;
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
inline constexpr std::uint16_t kRows = 0x84;
inline constexpr std::uint16_t kCharHeight = 0x85;
inline constexpr std::uint16_t kEgaMisc = 0x87;
inline constexpr std::uint16_t kEgaSwitches = 0x88;
inline constexpr std::uint16_t kVgaFlags = 0x89;
inline constexpr std::uint16_t kDisplayCombination = 0x8A;

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace qx2::bda
