#include "frontends/headless/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <string_view>
#include <vector>

#include "common/output_file.h"

namespace qx2 {

std::error_code writePng(const std::string& path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(static_cast<std::size_t>(picture.width) *
                              static_cast<std::size_t>(picture.height) * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<png_byte>(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(picture.pixels[i]);
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::vector<png_byte> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return writeOutputFile(
        path, std::string_view(reinterpret_cast<const char*>(encoded.data()), size));
}

namespace {

// The picture's colours in order of first appearance and each pixel's index among them; false
// when there are more than 256.
bool paletteOf(const Picture& picture, std::vector<std::uint32_t>& colours,
               std::vector<png_byte>& indices) {
    colours.clear();
    indices.resize(picture.pixels.size());
    // A small open-addressed table from colour to index; runs of one colour skip it.
    constexpr std::size_t kSlots = 1024;
    std::array<std::uint32_t, kSlots> keys{};
    std::array<std::int16_t, kSlots> values;
    values.fill(-1);
    std::uint32_t last = 0;
    png_byte lastIndex = 0;
    bool haveLast = false;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t colour = picture.pixels[i];
        if (!haveLast || colour != last) {
            std::size_t slot = ((colour * 2654435761u) >> 22) & (kSlots - 1);
            while (values[slot] >= 0 && keys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
            if (values[slot] < 0) {
                if (colours.size() == 256) return false;
                keys[slot] = colour;
                values[slot] = static_cast<std::int16_t>(colours.size());
                colours.push_back(colour);
            }
            last = colour;
            lastIndex = static_cast<png_byte>(values[slot]);
            haveLast = true;
        }
        indices[i] = lastIndex;
    }
    return true;
}

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The libpng part alone, so that its error jump crosses no C++ object: false on an error.
bool encodeRows(std::string* out, const png_color* palette, int colours, const png_byte* pixels,
                int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool indexed = colours > 0;
    png_set_write_fn(png, out, appendToString, nullptr);
    png_set_compression_level(png, Z_BEST_SPEED);
    // Rows of a monitor picture repeat the row above more often than not: "up" finds that.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, indexed ? PNG_FILTER_UP : PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (indexed) png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * (indexed ? 1 : 3);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string encodeFramePng(const Picture& picture) {
    std::vector<std::uint32_t> colours;
    std::vector<png_byte> pixels;
    const bool indexed = paletteOf(picture, colours, pixels);
    if (!indexed) {
        colours.clear();
        pixels.resize(picture.pixels.size() * 3);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            pixels[3 * i] = static_cast<png_byte>(picture.pixels[i] >> 16);
            pixels[3 * i + 1] = static_cast<png_byte>(picture.pixels[i] >> 8);
            pixels[3 * i + 2] = static_cast<png_byte>(picture.pixels[i]);
        }
    }
    std::vector<png_color> palette(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette[i] = {static_cast<png_byte>(colours[i] >> 16), static_cast<png_byte>(colours[i] >> 8),
                      static_cast<png_byte>(colours[i])};
    }
    std::string encoded;
    if (!encodeRows(&encoded, palette.data(), static_cast<int>(palette.size()), pixels.data(),
                    picture.width, picture.height)) {
        return {};
    }
    return encoded;
}

}  // namespace qx2
