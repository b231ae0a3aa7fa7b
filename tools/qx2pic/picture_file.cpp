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

#include "input_file.h"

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
  std::array<std::uint8_t, 256> seen{};
  for (auto index : record.pixels) seen[index] = 1;
  return std::accumulate(seen.begin(), seen.end(), 0);
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
  InputFile in(path);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::uint8_t> bytes;
  // The size when opened, then whatever the file grew by since.
  bytes.resize(static_cast<std::size_t>(in.size()));
  std::size_t got = in.read(bytes.data(), bytes.size());
  while (got == bytes.size()) {
    bytes.resize(got + kBlock);
    got += in.read(bytes.data() + got, kBlock);
  }
  bytes.resize(got);
  return bytes;
}

namespace {

// Closes the descriptor and removes the temporary file unless the write was committed.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) {
    std::string pattern = target.string() + ".tmpXXXXXX";
    name_.assign(pattern.begin(), pattern.end());
    name_.push_back('\0');
    fd_ = ::mkstemp(name_.data());
    if (fd_ < 0) {
      throw ToolError(target.string() + ": cannot create: " + std::strerror(errno));
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(name_.data());
  }
  int fd() const { return fd_; }
  const char* name() const { return name_.data(); }
  void closeFile() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category());
  }
  void commit() { committed_ = true; }

 private:
  std::vector<char> name_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  TempFile temp(path);
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(temp.fd(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ToolError(path.string() + ": write error: " + std::strerror(errno));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only; give it the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(temp.fd(), static_cast<mode_t>(0666 & ~mask));
  try {
    temp.closeFile();
  } catch (const std::system_error& e) {
    throw ToolError(path.string() + ": write error: " + e.code().message());
  }
  if (std::rename(temp.name(), path.c_str()) != 0) {
    throw ToolError(path.string() + ": cannot replace: " + std::strerror(errno));
  }
  temp.commit();
}

}  // namespace qx2::pic
