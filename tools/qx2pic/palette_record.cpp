/*
 * Converts a fitting palette picture entry by entry and gives up at the first colour without an
 * exact 6-bit value.
 */
#include "palette_record.h"

#include <algorithm>

namespace qx2::pic {

std::optional<PictureRecord> exactRecord(const PngPicture& picture) {
  if (!picture.indexed || picture.width != kWidth || picture.height != kHeight) return std::nullopt;
  if (picture.indices.size() != kPixelBytes || picture.paletteRgba.size() > 256 * 4) return std::nullopt;
  PictureRecord record;
  for (std::size_t entry = 0; entry < picture.paletteRgba.size() / 4; ++entry) {
    const std::uint8_t* rgba = &picture.paletteRgba[entry * 4];
    for (std::size_t c = 0; c < 3; ++c) {
      // Taken after blending with alpha: a channel of 128 or 130 gives 32, while 129 has no exact
      // value and sends the picture to the quantiser.
      const std::optional<std::uint8_t> dac = exactDac(overBlack(rgba[c], rgba[3]));
      if (!dac) return std::nullopt;
      record.palette[entry * 3 + c] = *dac;
    }
  }
  std::copy(picture.indices.begin(), picture.indices.end(), record.pixels.begin());
  return record;
}

}  // namespace qx2::pic
