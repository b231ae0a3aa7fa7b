// The PNGs of a film: whatever packing they get, they decode to the picture exactly.
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "frontends/headless/film_png.h"

namespace qx2 {
namespace {

Picture decode(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        picture.pixels.push_back(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    }
    return picture;
}

// Whether the PNG's header says it is a palette image (colour type 3).
bool isPalette(const std::string& png) { return png.size() > 25 && png[25] == 3; }

Picture made(int width, int height, const std::function<std::uint32_t(int x, int y)>& colourAt) {
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) p.pixels.push_back(colourAt(x, y));
    }
    return p;
}

// The frames are encoded one after the other by one encoder, as a film's are: the cases that
// follow one of the same layout with other colours (a fade's steps), or with most lines the same,
// reuse its compressed pixels.
TEST(FilmFrame, DecodesToThePictureExactly) {
    struct Case {
        const char* what;
        Picture picture;
        bool palette;
    };
    const auto stripes = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return [=](int x, int y) -> std::uint32_t { return (x / 3 + y) % 3 == 0 ? a : (x + y) % 2 ? b : c; };
    };
    const Case cases[] = {
        {"one colour", made(320, 200, [](int, int) -> std::uint32_t { return 0x0000AA; }), true},
        {"the same, another colour", made(320, 200, [](int, int) -> std::uint32_t { return 0x5555FF; }), true},
        {"stripes", made(720, 400, stripes(0xAAAAAA, 0x0000AA, 0xFFFF55)), true},
        {"the stripes half faded", made(720, 400, stripes(0x555555, 0x000055, 0x7F7F2A)), true},
        // Bands of lines as in the picture before are taken from there: one line changed
        // in the middle, then in the last band of a height that is no multiple of the bands.
        {"the stripes with one line changed",
         made(720, 400, [&](int x, int y) { return y == 200 ? 0xFFFFFFu : stripes(0x555555, 0x000055, 0x7F7F2A)(x, y); }),
         true},
        {"a picture of 350 lines", made(720, 350, stripes(0x555555, 0x000055, 0x7F7F2A)), true},
        {"its last line changed",
         made(720, 350, [&](int x, int y) { return y == 349 ? 0xFFFFFFu : stripes(0x555555, 0x000055, 0x7F7F2A)(x, y); }),
         true},
        {"the stripes with two colours alike", made(720, 400, stripes(0x111111, 0x000000, 0x111111)), true},
        {"the stripes faded out", made(720, 400, stripes(0, 0, 0)), true},
        // Colours whose hashes are alike must still get indices of their own.
        {"exactly 256 colours",
         made(256, 3, [](int x, int) -> std::uint32_t { return static_cast<std::uint32_t>((x & 15) | (x >> 4) << 20); }),
         true},
        {"colour zero among others",
         made(9, 5, [](int x, int y) -> std::uint32_t { return (x + y) % 2 ? 0xFFFFFF : 0; }), true},
        {"257 colours",
         made(257, 2, [](int x, int) -> std::uint32_t { return static_cast<std::uint32_t>(x) << 8; }),
         false},
        {"a full colour gradient",
         made(640, 480, [](int x, int y) -> std::uint32_t { return static_cast<std::uint32_t>(x << 12 ^ y); }), false},
        {"the gradient brighter",
         made(640, 480, [](int x, int y) -> std::uint32_t { return static_cast<std::uint32_t>(x << 12 ^ y) | 0x808080; }),
         false},
    };
    FilmPngEncoder film;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string png = film.encode(c.picture);
        EXPECT_EQ(isPalette(png), c.palette);
        const Picture back = decode(png);
        ASSERT_EQ(back.width, c.picture.width);
        ASSERT_EQ(back.height, c.picture.height);
        EXPECT_EQ(back.pixels, c.picture.pixels);
        // The same bytes as from an encoder that saw nothing before.
        EXPECT_EQ(FilmPngEncoder().encode(c.picture), png);
    }
}

}  // namespace
}  // namespace qx2
