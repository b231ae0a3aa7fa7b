// Whether an OpenGL renderer would be drawn by a graphics processor. Without one, Mesa draws
// OpenGL on the processor (llvmpipe), which costs tens of megabytes of code, a pool of threads
// and a tenth of a second to load, and is slower for our pictures than scaling them ourselves:
// the window asks for a renderer only when this says one may be there.
#pragma once

#include <filesystem>

namespace qx2 {

// True when `devices` (the host's /dev) holds a DRM render node (dri/renderD*) or NVIDIA's
// device (nvidia0) and software rendering is not forced (Mesa's LIBGL_ALWAYS_SOFTWARE).
bool graphicsProcessorLikely(const std::filesystem::path& devices, bool softwareForced);

// The same for this host, from /dev and the environment.
bool graphicsProcessorLikely();

}  // namespace qx2
