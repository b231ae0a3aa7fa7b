// Writes a picture of the monitor as an RGB PNG (a film's frames: film_png.h).
#pragma once

#include <string>
#include <system_error>

#include "platform/scanout.h"

namespace qx2 {

// Writes `picture` to `path` as an RGB PNG, as an output file (common/output_file.h): an error,
// with nothing changed at `path`, when it cannot be written there.
std::error_code writePng(const std::string& path, const Picture& picture);

}  // namespace qx2
