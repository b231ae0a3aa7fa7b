/*
 * Fills the caller's record straight from the file, palette first, then pixels.
 */
#include "picture_reader.h"

namespace qx2::pic {

PictureFileReader::PictureFileReader(const std::filesystem::path& path) : file_(path) {}

bool PictureFileReader::next(PictureRecord& record) {
  if (ended_) return false;
  const std::size_t palette = file_.read(record.palette.data(), record.palette.size());
  const std::size_t pixels =
      palette == kPaletteBytes ? file_.read(record.pixels.data(), record.pixels.size()) : 0;
  if (palette + pixels < kRecordBytes) {
    // Remembers the end, so later calls leave the counts alone; a file ending on a record boundary
    // gets 0 trailing bytes. After false, the caller's record may be partly overwritten.
    ended_ = true;
    trailing_ = palette + pixels;
    return false;
  }
  ++records_;
  return true;
}

}  // namespace qx2::pic
