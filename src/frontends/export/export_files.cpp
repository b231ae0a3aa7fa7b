#include "frontends/export/export_files.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qx2 {
namespace {

std::string encode(png_image& image, const void* pixels, const void* colormap) {
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, colormap)) {
        throw std::runtime_error(std::string("cannot encode a PNG: ") + image.message);
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap)) {
        throw std::runtime_error(std::string("cannot encode a PNG: ") + image.message);
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::string encodeRgbPng(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(picture.pixels.size() * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<png_byte>(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(picture.pixels[i]);
    }
    return encode(image, rgb.data(), nullptr);
}

std::string encodePalettePng(int width, int height, const std::vector<std::uint8_t>& pixels,
                             const std::uint8_t* dacPalette) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    std::vector<png_byte> colormap(768);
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
    const std::filesystem::path temporary =
        path.parent_path() / ("." + path.filename().string() + ".part-" + std::to_string(getpid()));
    auto failed = [&](const char* what) {
        const std::string message = path.string() + ": " + what + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return message;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return path.string() + ": cannot create it: " + std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            errno = error;
            return failed("cannot write it");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return failed("cannot write it");
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return failed("cannot put it in place");
    return std::nullopt;
}

}  // namespace qx2
