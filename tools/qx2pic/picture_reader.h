// Reading a picture file one record at a time, so a file of any length is read in whole-record
// blocks and never held in memory at once.
#pragma once

#include <cstddef>
#include <filesystem>

#include "input_file.h"
#include "picture_file.h"

namespace qx2::pic {

class PictureFileReader {
 public:
  // Throws ToolError when the file cannot be opened or is no regular file.
  explicit PictureFileReader(const std::filesystem::path& path);

  // Reads the next whole record into `record`; false at the end of the file, a cut-off last
  // record then being counted in trailingBytes(). Throws ToolError on a read error.
  bool next(PictureRecord& record);

  std::size_t recordsRead() const { return records_; }
  std::size_t trailingBytes() const { return trailing_; }

 private:
  InputFile file_;
  std::size_t records_ = 0;
  std::size_t trailing_ = 0;
  bool ended_ = false;
};

}  // namespace qx2::pic
