#include "frontends/export/icon_art.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/content_data.h"
#include "frontends/export/screen_art.h"

namespace qx2 {
namespace {

// Where the lantern stands on the main screen: text columns 0-29 of rows 3-21.
constexpr int kCellWidth = 9, kCellHeight = 16;
constexpr int kLeft = 0, kTop = 3 * kCellHeight, kRight = 30 * kCellWidth, kBottom = 22 * kCellHeight;
// A 720x400 text screen fills a 4:3 monitor: each pixel is 1.35 times as tall as wide.
constexpr double kPixelAspect = (3.0 / 400.0) / (4.0 / 720.0);

struct Crop {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::vector<bool> opaque;
};

// The lantern's box on the screen, with the black around it (reached from the edge over black
// pixels) made transparent; the black inside the lantern stays.
Crop lanternCrop() {
    const std::vector<std::uint8_t> image(content::kMainScreenImage,
                                          content::kMainScreenImage + content::kScreenImageSize);
    const Picture screen = renderScreenImage(image);
    int x0 = kRight, x1 = kLeft, y0 = kBottom, y1 = kTop;
    for (int y = kTop; y < kBottom; ++y) {
        for (int x = kLeft; x < kRight; ++x) {
            if (screen.pixels[static_cast<std::size_t>(y * screen.width + x)] == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < x0) throw std::runtime_error("the main screen shows no lantern");
    Crop crop;
    crop.width = x1 - x0 + 1;
    crop.height = y1 - y0 + 1;
    const auto count = static_cast<std::size_t>(crop.width * crop.height);
    crop.rgb.resize(count);
    crop.opaque.assign(count, true);
    for (int y = 0; y < crop.height; ++y) {
        for (int x = 0; x < crop.width; ++x) {
            crop.rgb[static_cast<std::size_t>(y * crop.width + x)] =
                screen.pixels[static_cast<std::size_t>((y + y0) * screen.width + x + x0)];
        }
    }
    std::vector<std::pair<int, int>> pending;
    auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= crop.width || y >= crop.height) return;
        const auto i = static_cast<std::size_t>(y * crop.width + x);
        if (!crop.opaque[i] || crop.rgb[i] != 0) return;
        crop.opaque[i] = false;
        pending.emplace_back(x, y);
    };
    for (int x = 0; x < crop.width; ++x) {
        reach(x, 0);
        reach(x, crop.height - 1);
    }
    for (int y = 0; y < crop.height; ++y) {
        reach(0, y);
        reach(crop.width - 1, y);
    }
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        reach(x + 1, y);
        reach(x - 1, y);
        reach(x, y + 1);
        reach(x, y - 1);
    }
    return crop;
}

}  // namespace

IconImage lanternIcon(int size) {
    if (size < 16 || size > 512) throw std::invalid_argument("icon sizes run from 16 to 512");
    static const Crop crop = lanternCrop();
    // The square, in screen pixels across: the lantern's corrected height and a small margin.
    const double tall = crop.height * kPixelAspect;
    const double side = std::max<double>(crop.width, tall) * 1.04;
    const double left = (side - crop.width) / 2.0, top = (side - tall) / 2.0;
    constexpr int kSamples = 8;  // per output pixel and axis
    // Where each sample falls in the crop, across and down (-1 outside it): the same for every
    // row and every column, so worked out once per axis.
    const auto positions = [&](int limit, double offset, double scale) {
        std::vector<int> at(static_cast<std::size_t>(size * kSamples));
        for (int n = 0; n < size; ++n) {
            for (int s = 0; s < kSamples; ++s) {
                const double p = ((n + (s + 0.5) / kSamples) * side / size - offset) / scale;
                const int whole = static_cast<int>(std::floor(p));
                at[static_cast<std::size_t>(n * kSamples + s)] = whole >= 0 && whole < limit ? whole : -1;
            }
        }
        return at;
    };
    const std::vector<int> xs = positions(crop.width, left, 1.0);
    const std::vector<int> ys = positions(crop.height, top, kPixelAspect);
    IconImage icon;
    icon.size = size;
    icon.rgba.assign(static_cast<std::size_t>(size * size * 4), 0);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                const int y = ys[static_cast<std::size_t>(j * kSamples + sy)];
                if (y < 0) continue;
                for (int sx = 0; sx < kSamples; ++sx) {
                    const int x = xs[static_cast<std::size_t>(i * kSamples + sx)];
                    if (x < 0) continue;
                    const auto k = static_cast<std::size_t>(y * crop.width + x);
                    if (!crop.opaque[k]) continue;
                    r += (crop.rgb[k] >> 16) & 0xFF;
                    g += (crop.rgb[k] >> 8) & 0xFF;
                    b += crop.rgb[k] & 0xFF;
                    a += 1;
                }
            }
            if (a == 0) continue;
            std::uint8_t* out = &icon.rgba[static_cast<std::size_t>((j * size + i) * 4)];
            out[0] = static_cast<std::uint8_t>(std::lround(r / a));
            out[1] = static_cast<std::uint8_t>(std::lround(g / a));
            out[2] = static_cast<std::uint8_t>(std::lround(b / a));
            out[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (kSamples * kSamples)));
        }
    }
    return icon;
}

}  // namespace qx2
