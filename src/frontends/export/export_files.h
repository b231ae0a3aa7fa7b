// PNG encoding and whole-file writes for the export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/scanout.h"

namespace qx2 {


// A palette PNG: one byte per pixel, row-major, and 256 palette entries of red, green and blue
// as 6-bit DAC values (shown the way the DAC shows them).
std::string encodePalettePng(int width, int height, const std::vector<std::uint8_t>& pixels,
                             const std::uint8_t* dacPalette);

// An RGBA PNG: four bytes a pixel, row-major, alpha not premultiplied.
std::string encodeRgbaPng(int width, int height, const std::vector<std::uint8_t>& rgba);

// Writes `bytes` to `path` through the shared output writer (a file is replaced only once the
// new one is complete). Returns what went wrong, or nothing.
std::optional<std::string> writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qx2
