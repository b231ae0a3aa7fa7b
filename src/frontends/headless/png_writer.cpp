#include "frontends/headless/png_writer.h"

#include <png.h>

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

}  // namespace qx2
