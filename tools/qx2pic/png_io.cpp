/*
 * Reads and writes PNGs through libpng's simplified API. Reading has two stages: a PngReader
 * constructor checks the signature and reads the header, so the size can be looked at first, and
 * decode() then allocates buffers and reads the pixels. A palette PNG stays as indices and colours
 * until toRgba() expands it; other kinds are decoded to RGBA at once. Failures reported by libpng
 * become ToolErrors carrying its message.
 */
#include "png_io.h"

#include <cstring>
#include <string>

#include "input_file.h"
#include "picture_file.h"

namespace qx2::pic {

namespace {

constexpr std::size_t kSignatureBytes = 8;

std::string sizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// 33554432 as 33,554,432.
std::string groupDigits(std::uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right so that earlier insertions do not shift later ones: 33554432 becomes
  // 33554,432 and then 33,554,432.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Frees libpng's writer state on every way out.
struct ImageGuard {
  // Must start zeroed: png_image_free looks at the pointer inside it, even if the writer never
  // ran.
  png_image image{};
  ImageGuard() { image.version = PNG_IMAGE_VERSION; }
  ImageGuard(const ImageGuard&) = delete;
  ImageGuard& operator=(const ImageGuard&) = delete;
  ~ImageGuard() { png_image_free(&image); }
};

}  // namespace

RgbaImage PngPicture::toRgba() const {
  if (!indexed) return rgba;
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(indices.size() * 4);
  const std::size_t entries = paletteRgba.size() / 4;
  for (std::size_t p = 0; p < indices.size(); ++p) {
    // An index past the palette shows black, as libpng's own expansion does.
    if (indices[p] >= entries) {
      // resize() has already zeroed the colour bytes, so setting alpha makes the pixel opaque
      // black.
      out.rgba[p * 4 + 3] = 255;
      continue;
    }
    std::memcpy(&out.rgba[p * 4], &paletteRgba[std::size_t{indices[p]} * 4], 4);
  }
  return out;
}

PngReader::PngReader(const std::filesystem::path& path) : name_(path.string()) {
  // libpng refuses a png_image whose version is not set before reading begins.
  image_.version = PNG_IMAGE_VERSION;
  InputFile file(path);
  std::uint8_t signature[kSignatureBytes] = {};
  if (file.read(signature, kSignatureBytes) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    throw ToolError(name_ + ": not a PNG file");
  }
  stream_.reset(file.releaseAsStream());
  // The signature check used up the first 8 bytes, and libpng expects to read them itself.
  std::rewind(stream_.get());
  begin(png_image_begin_read_from_stdio(&image_, stream_.get()));
}

PngReader::PngReader(const std::vector<std::uint8_t>& bytes, const std::string& name) : name_(name) {
  image_.version = PNG_IMAGE_VERSION;
  if (bytes.size() < kSignatureBytes || png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0) {
    throw ToolError(name_ + ": not a PNG file");
  }
  // libpng keeps a pointer to these bytes rather than a copy, so they must stay alive and
  // unchanged until decode() is done.
  begin(png_image_begin_read_from_memory(&image_, bytes.data(), bytes.size()));
}

// Runs before the members are destroyed, so libpng is finished with the stream by the time it is
// closed.
PngReader::~PngReader() { png_image_free(&image_); }

void PngReader::begin(int status) {
  if (status == 0) throw ToolError(name_ + ": bad PNG: " + image_.message);
}

// Call this once per reader: finishing the read releases libpng's state, successful or not.
PngPicture PngReader::decode() {
  const std::uint32_t w = image_.width;
  const std::uint32_t h = image_.height;
  // Checked before any pixel buffer is allocated, so a header claiming a huge size costs no
  // memory. The product is taken in 64 bits so that it cannot wrap.
  if (w > kMaxPngSide || h > kMaxPngSide || std::uint64_t{w} * h > kMaxPngPixels) {
    throw ToolError(name_ + ": is " + sizeText(w, h) + "; a picture may be at most " +
                    std::to_string(kMaxPngSide) + " pixels a side and " +
                    groupDigits(kMaxPngPixels) + " pixels in all");
  }
  PngPicture out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  if ((image_.format & PNG_FORMAT_FLAG_COLORMAP) != 0) {
    // Ask for the palette as it stands in the file: libpng then passes the indices through.
    out.indexed = true;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format: one byte a
    // pixel here, four in the RGBA branch.
    image_.format = PNG_FORMAT_RGBA_COLORMAP;
    out.indices.resize(PNG_IMAGE_SIZE(image_));
    out.paletteRgba.resize(256 * 4);  // a PNG palette holds at most 256 entries
    if (png_image_finish_read(&image_, nullptr, out.indices.data(), 0, out.paletteRgba.data()) == 0) {
      throw ToolError(name_ + ": bad PNG: " + image_.message);
    }
    // Cuts the palette to the entries libpng filled in, so toRgba() and exactRecord() can tell
    // real entries from absent ones.
    out.paletteRgba.resize(std::size_t{image_.colormap_entries} * 4);
  } else {
    image_.format = PNG_FORMAT_RGBA;
    out.rgba.width = out.width;
    out.rgba.height = out.height;
    out.rgba.rgba.resize(PNG_IMAGE_SIZE(image_));
    if (png_image_finish_read(&image_, nullptr, out.rgba.rgba.data(), 0, nullptr) == 0) {
      throw ToolError(name_ + ": bad PNG: " + image_.message);
    }
  }
  return out;
}

RgbaImage readPng(const std::filesystem::path& path) { return PngReader(path).decode().toRgba(); }

RgbaImage decodePng(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  return PngReader(bytes, name).decode().toRgba();
}

std::vector<std::uint8_t> encodeIndexedPng(const std::uint8_t* indices, int width, int height,
                                           const std::array<std::uint8_t, 768>& paletteRgb8) {
  ImageGuard guard;
  png_image& image = guard.image;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // The whole palette is written even when the pixels use few of its colours, so entry numbers
  // keep their meaning.
  image.colormap_entries = 256;
  png_alloc_size_t size = 0;
  // With no buffer given, libpng just works out the size needed; the second call does the writing.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, indices, 0, paletteRgb8.data()) == 0) {
    throw ToolError(std::string("PNG encoder: ") + image.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, indices, 0, paletteRgb8.data()) == 0) {
    throw ToolError(std::string("PNG encoder: ") + image.message);
  }
  // The second call sets `size` to the number of bytes really written.
  bytes.resize(size);
  return bytes;
}

}  // namespace qx2::pic
