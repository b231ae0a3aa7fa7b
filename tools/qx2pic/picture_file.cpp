/*
 * Converts between picture records and the bytes of a picture file, and does the reading and
 * writing of whole files. Palette and pixels are copied as they stand, with no check of their
 * values, so parsing what serialisePictures made gives the same records back. System failures
 * leave as ToolError with the path in the message.
 */
#include "picture_file.h"

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/output_file.h"
#include "input_file.h"

namespace qx2::pic {

PictureFile parsePictureFile(const std::vector<std::uint8_t>& bytes) {
  PictureFile file;
  // For 130,000 bytes this gives 2 records, and the remaining 464 bytes are counted as trailing.
  const std::size_t whole = bytes.size() / kRecordBytes;
  file.records.resize(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    const auto* at = bytes.data() + recordOffset(i);
    std::copy_n(at, kPaletteBytes, file.records[i].palette.begin());
    std::copy_n(at + kPaletteBytes, kPixelBytes, file.records[i].pixels.begin());
  }
  file.trailingBytes = bytes.size() % kRecordBytes;
  return file;
}

std::vector<std::uint8_t> serialisePictures(const std::vector<PictureRecord>& records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * kRecordBytes);
  for (const auto& record : records) {
    bytes.insert(bytes.end(), record.palette.begin(), record.palette.end());
    bytes.insert(bytes.end(), record.pixels.begin(), record.pixels.end());
  }
  return bytes;
}

int coloursUsed(const PictureRecord& record) {
  std::array<std::uint8_t, 256> seen{};
  for (auto index : record.pixels) seen[index] = 1;
  // The flags are 0 or 1 and the sum is kept in an int, so all 256 colours can be counted without
  // overflowing a byte.
  return std::accumulate(seen.begin(), seen.end(), 0);
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  InputFile in(path);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::uint8_t> bytes;
  // The size when opened, then whatever the file grew by since.
  bytes.resize(static_cast<std::size_t>(in.size()));
  std::size_t got = in.read(bytes.data(), bytes.size());
  // A full buffer may mean there is more to come, so another block is tried until a read falls
  // short. Even an unchanged or empty file takes one such extra read to find its end.
  while (got == bytes.size()) {
    bytes.resize(got + kBlock);
    got += in.read(bytes.data() + got, kBlock);
  }
  bytes.resize(got);
  return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::error_code e = writeOutputFile(path.string(), data)) {
    throw ToolError(path.string() + ": cannot write: " + e.message());
  }
}

}  // namespace qx2::pic
