// Writes pictures of the monitor as PNG files.
#pragma once

#include <string>
#include <system_error>

#include "platform/scanout.h"

namespace qx2 {

// Writes `picture` to `path` as an RGB PNG, as an output file (common/output_file.h): an error,
// with nothing changed at `path`, when it cannot be written there.
std::error_code writePng(const std::string& path, const Picture& picture);

// `picture` as a PNG made for speed, for the frames of a film: a palette PNG when it has at most
// 256 colours (every adapter's picture has), else RGB; quick compression. The same picture
// always gives the same bytes. Empty when it cannot be made (out of memory).
std::string encodeFramePng(const Picture& picture);

}  // namespace qx2
