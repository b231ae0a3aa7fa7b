// Reading any PNG as 8-bit RGBA and writing 8-bit palette PNGs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace qx2::pic {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, row-major, not premultiplied
};

// Decodes a PNG of any colour type and depth (palette, grey, grey+alpha, RGB, RGBA, 16-bit)
// into 8-bit RGBA. Throws ToolError naming `path` when the file is unreadable or no PNG.
RgbaImage readPng(const std::filesystem::path& path);

// Same, from bytes already in memory; `name` is used in messages.
RgbaImage decodePng(const std::vector<std::uint8_t>& bytes, const std::string& name);

// Encodes a width x height image of palette indices with a 256-entry 8-bit RGB palette.
std::vector<std::uint8_t> encodeIndexedPng(const std::uint8_t* indices, int width, int height,
                                           const std::array<std::uint8_t, 768>& paletteRgb8);

}  // namespace qx2::pic
