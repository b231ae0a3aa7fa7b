#include "picture_file.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/output_file.h"

namespace qx2::pic {

PictureFile parsePictureFile(const std::vector<std::uint8_t>& bytes) {
  PictureFile file;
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
  std::bitset<256> seen;
  for (auto index : record.pixels) seen.set(index);
  return static_cast<int>(seen.count());
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw ToolError(path.string() + ": is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ToolError(path.string() + ": cannot open: " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw ToolError(path.string() + ": read error");
  }
  return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::error_code e = writeOutputFile(path.string(), data)) {
    throw ToolError(path.string() + ": cannot write: " + e.message());
  }
}

}  // namespace qx2::pic
