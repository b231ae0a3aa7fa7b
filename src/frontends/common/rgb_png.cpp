/*
 * Unpacks each 32-bit pixel into three bytes, then calls libpng's simplified writer twice: once to
 * learn the size, once to fill the string.
 */
#include "frontends/common/rgb_png.h"

#include <png.h>

#include <vector>

namespace qx2 {

std::string encodeRgbPng(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(picture.pixels.size() * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // 0x00123456 becomes 0x12, 0x34, 0x56; each cast keeps only the low byte.
        rgb[3 * i] = static_cast<png_byte>(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(picture.pixels[i]);
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) return {};
    std::string png(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    // The second call sets size to the bytes it really wrote.
    png.resize(size);
    return png;
}

}  // namespace qx2
