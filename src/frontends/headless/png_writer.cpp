#include "frontends/headless/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace qx2 {

bool writePng(const std::string& path, const Picture& picture) {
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
    const std::string temporary = path + ".tmp";
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace qx2
