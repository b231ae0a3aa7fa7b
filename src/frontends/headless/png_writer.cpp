/*
 * Encodes the whole picture before the output is touched, so an empty encoding, returned as
 * invalid_argument, writes nothing.
 */
#include "frontends/headless/png_writer.h"

#include "common/output_file.h"
#include "frontends/common/rgb_png.h"

namespace qx2 {

std::error_code writePng(const std::string& path, const Picture& picture) {
    const std::string png = encodeRgbPng(picture);
    if (png.empty()) return std::make_error_code(std::errc::invalid_argument);
    return writeOutputFile(path, png);
}

}  // namespace qx2
