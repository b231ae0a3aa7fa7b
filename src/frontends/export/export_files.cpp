/*
 * Turns pixel buffers into PNG data held in memory and puts finished byte strings on disk. Both
 * encoders only describe their image and leave the work to one shared helper, which throws when
 * libpng refuses. The file writer reports failure through its return value instead.
 */
#include "frontends/export/export_files.h"

#include <png.h>

#include <stdexcept>

#include "common/output_file.h"

namespace qx2 {
namespace {

std::string encode(png_image& image, const void* pixels, const void* colormap) {
    // With no buffer given, libpng only works out the size; the second call then fills a string of
    // that length.
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, colormap)) {
        throw std::runtime_error(std::string("cannot encode a PNG: ") + image.message);
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap)) {
        throw std::runtime_error(std::string("cannot encode a PNG: ") + image.message);
    }
    // The write call sets size to the bytes really produced, so the string ends where the PNG
    // does.
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::string encodePalettePng(int width, int height, const std::vector<std::uint8_t>& pixels,
                             const std::uint8_t* dacPalette) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    std::vector<png_byte> colormap(768);
    // Palette entries are widened from 6 to 8 bits here, so dacPalette must point at 768 readable
    // bytes.
    for (std::size_t i = 0; i < colormap.size(); ++i) colormap[i] = dacTo8Bit(dacPalette[i]);
    return encode(image, pixels.data(), colormap.data());
}

std::string encodeRgbaPng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return encode(image, rgba.data(), nullptr);
}

std::optional<std::string> writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    if (const std::error_code error = writeOutputFile(path.string(), bytes)) {
        return path.string() + ": cannot write it: " + error.message();
    }
    return std::nullopt;
}

}  // namespace qx2
