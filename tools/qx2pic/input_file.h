// Opening a file to read. Only regular files are read: a directory, device or FIFO is refused
// before anything could block on it or read without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace qx2::pic {

class InputFile {
 public:
  // Throws ToolError naming the path when it cannot be opened or is no regular file.
  explicit InputFile(const std::filesystem::path& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Size when opened.
  std::uint64_t size() const { return size_; }

  // Reads until `size` bytes or the end of the file; returns the count. Throws ToolError on a
  // read error.
  std::size_t read(std::uint8_t* data, std::size_t size);

  // Hands the open file over as a stdio stream (for libpng); the InputFile is done with it.
  std::FILE* releaseAsStream();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace qx2::pic
