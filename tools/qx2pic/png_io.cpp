#include "png_io.h"

#include <cstring>
#include <string>

#include <png.h>

#include "picture_file.h"

namespace qx2::pic {

namespace {

constexpr std::size_t kSignatureBytes = 8;

// Frees libpng's decoder state on every way out.
struct ImageGuard {
  png_image image{};
  ImageGuard() {
    image.version = PNG_IMAGE_VERSION;
  }
  ImageGuard(const ImageGuard&) = delete;
  ImageGuard& operator=(const ImageGuard&) = delete;
  ~ImageGuard() { png_image_free(&image); }
};

}  // namespace

RgbaImage decodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  if (bytes.size() < kSignatureBytes || png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0) {
    throw ToolError(name + ": not a PNG file");
  }
  ImageGuard guard;
  png_image& image = guard.image;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    throw ToolError(name + ": bad PNG: " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    throw ToolError(name + ": bad PNG: " + image.message);
  }
  return out;
}

RgbaImage readPng(const std::filesystem::path& path) {
  return decodePng(readFileBytes(path), path.string());
}

std::vector<std::uint8_t> encodeIndexedPng(const std::uint8_t* indices, int width, int height,
                                           const std::array<std::uint8_t, 768>& paletteRgb8) {
  ImageGuard guard;
  png_image& image = guard.image;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, indices, 0, paletteRgb8.data()) == 0) {
    throw ToolError(std::string("PNG encoder: ") + image.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, indices, 0, paletteRgb8.data()) == 0) {
    throw ToolError(std::string("PNG encoder: ") + image.message);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace qx2::pic
