#include <gtest/gtest.h>

#include <vector>

#include "frontends/window/window_scale.h"

namespace qx2 {
namespace {

Picture pattern(int width, int height, std::uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        p.pixels[i] = static_cast<std::uint32_t>((i * 2654435761u) ^ seed) & 0xFFFFFF;
    }
    return p;
}

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), 0xABCDEF) {}
};

TEST(PictureScaler, WholeMultiplesRepeatEachPixel) {
    PictureScaler scaler;
    const Picture picture = pattern(4, 3, 0);
    scaler.configure(4, 3, 8, 6, ScaleMode::sharp);
    Canvas canvas(8, 6);
    scaler.draw(picture, {0, 6}, canvas.pixels.data(), 8);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(canvas.pixels[static_cast<std::size_t>(y * 8 + x)],
                      picture.pixels[static_cast<std::size_t>((y / 2) * 4 + x / 2)]);
        }
    }
    // Smooth scaling of a flat colour stays that colour.
    Picture flat = picture;
    std::fill(flat.pixels.begin(), flat.pixels.end(), 0x806040u);
    scaler.configure(4, 3, 11, 7, ScaleMode::smooth);
    Canvas smooth(11, 7);
    scaler.draw(flat, {0, 7}, smooth.pixels.data(), 11);
    for (const std::uint32_t p : smooth.pixels) ASSERT_EQ(p, 0x806040u);
}

TEST(PictureScaler, RedrawingWhatShowsABandGivesTheWholeDrawing) {
    const struct {
        int pictureWidth, pictureHeight, areaWidth, areaHeight;
        ScaleMode mode;
    } cases[] = {
        {720, 400, 1066, 800, ScaleMode::smooth},  {720, 400, 1066, 800, ScaleMode::sharp},
        {720, 400, 533, 400, ScaleMode::smooth},   {640, 350, 1280, 960, ScaleMode::smooth},
        {320, 200, 1365, 1024, ScaleMode::smooth}, {720, 400, 480, 360, ScaleMode::smooth},
        {720, 400, 1707, 1280, ScaleMode::sharp},  {320, 200, 1365, 1000, ScaleMode::sharp},
        {720, 400, 480, 360, ScaleMode::sharp},
    };
    const LineBand bands[] = {{0, 16, 0, 720}, {0, 16, 90, 180}, {5, 1, 7, 1},
                              {384, 16, 700, 20}, {100, 50, 0, 9}};
    for (const auto& c : cases) {
        for (LineBand band : bands) {
            SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " to "
                                            << c.areaWidth << "x" << c.areaHeight
                                            << (c.mode == ScaleMode::smooth ? " smooth" : " sharp")
                                            << ", band at "
                                            << band.first);
            band.count = std::min(band.count, c.pictureHeight - band.first);
            band.width = std::min(band.width, c.pictureWidth - band.left);
            if (band.count <= 0 || band.width <= 0) continue;
            PictureScaler scaler;
            scaler.configure(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight, c.mode);
            Picture picture = pattern(c.pictureWidth, c.pictureHeight, 1);
            Canvas canvas(c.areaWidth, c.areaHeight);
            scaler.draw(picture, {0, c.areaHeight}, canvas.pixels.data(), c.areaWidth);
            // Change every pixel of the band, redraw only the rows and columns that show it.
            for (int y = band.first; y < band.first + band.count; ++y) {
                for (int x = band.left; x < band.left + band.width; ++x) {
                    picture.pixels[static_cast<std::size_t>(y * c.pictureWidth + x)] ^= 0x5A5A5A;
                }
            }
            const RowSpan rows = scaler.rowsShowing(band);
            const RowSpan columns = scaler.columnsShowing(band);
            ASSERT_GT(rows.count, 0);
            ASSERT_GT(columns.count, 0);
            // Never much more than the band's own share of the area: blending reaches one
            // picture pixel further each way.
            const int reach = 2;
            EXPECT_LE(rows.count, (band.count + reach) * c.areaHeight / c.pictureHeight + 2);
            EXPECT_LE(columns.count, (band.width + reach) * c.areaWidth / c.pictureWidth + 2);
            scaler.draw(picture, rows, columns, canvas.pixels.data(), c.areaWidth);
            Canvas whole(c.areaWidth, c.areaHeight);
            scaler.draw(picture, {0, c.areaHeight}, whole.pixels.data(), c.areaWidth);
            ASSERT_TRUE(canvas.pixels == whole.pixels);
        }
    }
}

// One row of `width` pixels, white where the pixel's parity is `parity`, else black.
Picture stripes(int width, int parity) {
    Picture p;
    p.width = width;
    p.height = 1;
    for (int x = 0; x < width; ++x) p.pixels.push_back(x % 2 == parity ? 0xFFFFFFu : 0u);
    return p;
}

TEST(PictureScaler, SharpScalingKeepsEdgesHardAndPixelsEvenlyWide) {
    // Picture width to window width: a 4:3 frame of whole-multiple height is rarely a whole
    // multiple across.
    const struct {
        int from, to;
    } cases[] = {{720, 1067}, {720, 1066}, {640, 1067}, {320, 1333}, {320, 1707},
                 {720, 1440}, {720, 2133}, {640, 853},  {720, 720}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        PictureScaler scaler;
        scaler.configure(c.from, 1, c.to, 1, ScaleMode::sharp);
        Canvas drawn[2] = {Canvas(c.to, 1), Canvas(c.to, 1)};
        for (int parity : {0, 1}) {
            scaler.draw(stripes(c.from, parity), {0, 1}, drawn[parity].pixels.data(), c.to);
        }
        const double width = static_cast<double>(c.to) / c.from;
        const bool whole = c.to % c.from == 0;
        for (int i = 0; i < c.from; ++i) {
            SCOPED_TRACE(testing::Message() << "picture pixel " << i);
            const RowSpan columns = scaler.columnsShowing({0, 1, i, 1});
            const Canvas& lit = drawn[i % 2];
            double sum = 0;
            for (int x = columns.first; x < columns.first + columns.count; ++x) {
                const std::uint32_t value = lit.pixels[static_cast<std::size_t>(x)] & 0xFF;
                // Blends only where it meets a neighbour: one window pixel at either edge, and
                // none at a whole multiple.
                const bool edge = x == columns.first || x == columns.first + columns.count - 1;
                if (value != 0 && value != 0xFF) {
                    EXPECT_TRUE(edge && !whole) << "blend at " << x;
                }
                sum += value / 255.0;
            }
            // Lit alone among dark neighbours, each pixel adds up to the same width (repeating
            // the nearest pixel instead misses it by up to a whole window pixel).
            EXPECT_NEAR(sum, width, 0.01);
        }
    }
}

}  // namespace
}  // namespace qx2
