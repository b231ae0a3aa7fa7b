/*
 * Judges from device files and one environment variable whether OpenGL has a graphics processor
 * behind it, without loading a driver.
 */
#include "frontends/window/graphics_processor.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace qx2 {

bool graphicsProcessorLikely(const std::filesystem::path& devices, bool softwareForced) {
    if (softwareForced) return false;
    std::error_code error;
    if (std::filesystem::exists(devices / "nvidia0", error)) return true;
    // A missing dri directory sets the error and gives an end iterator, so the loop is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", error)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

bool graphicsProcessorLikely() {
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty, "0" and "false" leave it unforced; "1" forces it.
    const bool forced = software && *software && std::strcmp(software, "0") != 0 &&
                        std::strcmp(software, "false") != 0;
    return graphicsProcessorLikely("/dev", forced);
}

}  // namespace qx2
