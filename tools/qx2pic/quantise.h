// Turning a true-colour picture into a PictureRecord.
#pragma once

#include "picture_file.h"
#include "png_io.h"

namespace qx2::pic {

// Composites every pixel over black and makes it opaque.
void compositeOverBlack(RgbaImage& image);

// Resamples to width x height with a Lanczos-3 filter (wide enough to average when
// shrinking), working on premultiplied colour so transparent pixels do not bleed.
RgbaImage resample(const RgbaImage& image, int width, int height);

// Quantises an opaque 320x200 image to 256 colours and converts the palette to 6-bit DAC
// values; entry 0, the colour the viewer's wipe leaves, is the darkest. Throws ToolError when
// the image is not 320x200 or the quantiser fails.
PictureRecord quantiseToRecord(const RgbaImage& image);

// The record's palette expanded to 8-bit RGB, as written into a PNG: each byte as the DAC shows
// it (its low 6 bits).
std::array<std::uint8_t, 768> expandPalette(const PictureRecord& record);

}  // namespace qx2::pic
