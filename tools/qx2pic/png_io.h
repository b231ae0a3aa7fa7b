// Reading any PNG (keeping a palette PNG's own palette and indices) and writing 8-bit palette
// PNGs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

namespace qx2::pic {

// Bounds for any PNG this tool decodes: large enough to scale an 8K picture down, small enough
// that decoding and resampling stay within a few hundred megabytes.
inline constexpr std::uint32_t kMaxPngSide = 16384;
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 25;  // 33,554,432

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, row-major, not premultiplied
};

// A colour channel composited over black with its alpha.
constexpr std::uint8_t overBlack(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// A decoded PNG. A palette PNG keeps what it holds: one index per pixel and its palette in file
// order; any other PNG is 8-bit RGBA.
struct PngPicture {
  int width = 0;
  int height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> indices;      // width * height, when indexed
  std::vector<std::uint8_t> paletteRgba;  // 4 bytes (R, G, B, alpha) per entry, when indexed
  RgbaImage rgba;                         // when not indexed

  // The picture as RGBA whatever its kind.
  RgbaImage toRgba() const;
};

// A PNG whose header has been read: its size is known before any pixel is decoded.
class PngReader {
 public:
  // Throws ToolError naming the file when it cannot be read, is no regular file or no PNG.
  explicit PngReader(const std::filesystem::path& path);
  // From bytes in memory, which must outlive the reader; `name` is used in messages.
  PngReader(const std::vector<std::uint8_t>& bytes, const std::string& name);
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader();

  std::uint32_t width() const { return image_.width; }
  std::uint32_t height() const { return image_.height; }
  const std::string& name() const { return name_; }

  // Decodes the pixels. Refuses a picture larger than kMaxPngSide a side or kMaxPngPixels in
  // all before allocating anything for it. Throws ToolError.
  PngPicture decode();

 private:
  struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
  };
  void begin(int status);

  std::string name_;
  std::unique_ptr<std::FILE, StreamCloser> stream_;  // closed after the decoder's state is freed
  png_image image_{};
};

// Decodes a PNG of any colour type and depth (palette, grey, grey+alpha, RGB, RGBA, 16-bit)
// into 8-bit RGBA, within the bounds above. Throws ToolError naming `path` when the file is
// unreadable or no PNG.
RgbaImage readPng(const std::filesystem::path& path);

// Same, from bytes already in memory; `name` is used in messages.
RgbaImage decodePng(const std::vector<std::uint8_t>& bytes, const std::string& name);

// Encodes a width x height image of palette indices with a 256-entry 8-bit RGB palette.
std::vector<std::uint8_t> encodeIndexedPng(const std::uint8_t* indices, int width, int height,
                                           const std::array<std::uint8_t, 768>& paletteRgb8);

}  // namespace qx2::pic
