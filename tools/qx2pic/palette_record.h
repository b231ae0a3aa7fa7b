// A palette picture the DAC can show as it is becomes a record without quantising.
#pragma once

#include <optional>

#include "picture_file.h"
#include "png_io.h"

namespace qx2::pic {

// The record of a 320x200 palette picture whose every palette entry (composited over black) has
// an exact 6-bit value: the same indices, the same palette order (entry 0 stays the wipe's
// colour), entries the PNG does not have left black. nullopt for any other picture.
std::optional<PictureRecord> exactRecord(const PngPicture& picture);

}  // namespace qx2::pic
