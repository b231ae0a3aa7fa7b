// The picture file: a headerless run of 64,768-byte records, each a 6-bit VGA palette
// followed by a 320x200 screen of palette indices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx2::pic {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr std::size_t kPaletteBytes = 768;
inline constexpr std::size_t kPixelBytes = std::size_t{kWidth} * kHeight;
inline constexpr std::size_t kRecordBytes = kPaletteBytes + kPixelBytes;  // 64,768
inline constexpr std::uint8_t kMaxDacValue = 63;

// Every failure the tools report: the message is one line, ready to print after the tool's name.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PictureRecord {
  std::array<std::uint8_t, kPaletteBytes> palette{};  // 256 x (R, G, B), each 0-63
  std::array<std::uint8_t, kPixelBytes> pixels{};     // row-major, top row first

  friend bool operator==(const PictureRecord&, const PictureRecord&) = default;
};

struct PictureFile {
  std::vector<PictureRecord> records;
  std::size_t trailingBytes = 0;  // bytes after the last whole record (a cut-off record)
};

// Byte offset of record `index` in the file.
constexpr std::size_t recordOffset(std::size_t index) { return index * kRecordBytes; }

// Splits file contents into records; a short tail is counted, not parsed.
PictureFile parsePictureFile(const std::vector<std::uint8_t>& bytes);

// The file contents for `records`, in order.
std::vector<std::uint8_t> serialisePictures(const std::vector<PictureRecord>& records);

// Number of distinct palette entries the pixels refer to.
int coloursUsed(const PictureRecord& record);

// 6-bit DAC value for an 8-bit channel and back, rounding to nearest.
constexpr std::uint8_t toDac(std::uint8_t v8) {
  return static_cast<std::uint8_t>((v8 * 63 + 127) / 255);
}
constexpr std::uint8_t fromDac(std::uint8_t v6) {
  return static_cast<std::uint8_t>((v6 * 255 + 31) / 63);
}

// The 6-bit value an 8-bit channel stands for exactly, if it stands for one: either the value
// fromDac expands (as unpack writes it) or a plain multiple of 4 (as a 6-bit value shifted left
// by two, as many paint programs and converters write it).
constexpr std::optional<std::uint8_t> exactDac(std::uint8_t v8) {
  if (fromDac(toDac(v8)) == v8) return toDac(v8);
  if (v8 % 4 == 0) return static_cast<std::uint8_t>(v8 / 4);
  return std::nullopt;
}

// What the DAC makes of a palette byte: it keeps the low 6 bits.
constexpr std::uint8_t dacShows(std::uint8_t paletteByte) {
  return static_cast<std::uint8_t>(paletteByte & kMaxDacValue);
}

// Whole contents of a regular file, read in large blocks; throws ToolError naming the path
// on failure (a directory, device or FIFO is refused).
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// Writes `bytes` to `path` as an output file (common/output_file.h): a regular file is replaced
// only when everything was written, a device or FIFO is written straight into; throws ToolError
// naming the path on failure.
void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace qx2::pic
