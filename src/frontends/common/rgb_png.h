// A picture of the monitor as the bytes of an RGB PNG: what the headless shots, the window's
// screenshots and the export's screen art all write.
#pragma once

#include <string>

#include "platform/scanout.h"

namespace qx2 {

// The PNG's bytes; empty only when libpng cannot encode the picture.
std::string encodeRgbPng(const Picture& picture);

}  // namespace qx2
