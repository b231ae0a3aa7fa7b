// Writes a picture of the monitor as an RGB PNG.
#pragma once

#include <string>

#include "platform/scanout.h"

namespace qx2 {

// Returns false (with nothing left at `path`) when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace qx2
