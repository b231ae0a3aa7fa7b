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
    scaler.configure(4, 3, 8, 6, false);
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
    scaler.configure(4, 3, 11, 7, true);
    Canvas smooth(11, 7);
    scaler.draw(flat, {0, 7}, smooth.pixels.data(), 11);
    for (const std::uint32_t p : smooth.pixels) ASSERT_EQ(p, 0x806040u);
}

TEST(PictureScaler, RedrawingWhatShowsABandGivesTheWholeDrawing) {
    const struct {
        int pictureWidth, pictureHeight, areaWidth, areaHeight;
        bool smooth;
    } cases[] = {
        {720, 400, 1066, 800, true},  {720, 400, 1066, 800, false}, {720, 400, 533, 400, true},
        {640, 350, 1280, 960, true},  {320, 200, 1365, 1024, true}, {720, 400, 480, 360, true},
        {720, 400, 1707, 1280, false},
    };
    const LineBand bands[] = {{0, 16, 0, 720}, {0, 16, 90, 180}, {5, 1, 7, 1},
                              {384, 16, 700, 20}, {100, 50, 0, 9}};
    for (const auto& c : cases) {
        for (LineBand band : bands) {
            SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " to "
                                            << c.areaWidth << "x" << c.areaHeight
                                            << (c.smooth ? " smooth" : " integer") << ", band at "
                                            << band.first);
            band.count = std::min(band.count, c.pictureHeight - band.first);
            band.width = std::min(band.width, c.pictureWidth - band.left);
            if (band.count <= 0 || band.width <= 0) continue;
            PictureScaler scaler;
            scaler.configure(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight, c.smooth);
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
            // Never much more than the band's own share of the area: smooth scaling reaches
            // one picture pixel further each way.
            const int reach = c.smooth ? 2 : 0;
            EXPECT_LE(rows.count, (band.count + reach) * c.areaHeight / c.pictureHeight + 2);
            EXPECT_LE(columns.count, (band.width + reach) * c.areaWidth / c.pictureWidth + 2);
            scaler.draw(picture, rows, columns, canvas.pixels.data(), c.areaWidth);
            Canvas whole(c.areaWidth, c.areaHeight);
            scaler.draw(picture, {0, c.areaHeight}, whole.pixels.data(), c.areaWidth);
            ASSERT_TRUE(canvas.pixels == whole.pixels);
        }
    }
}

}  // namespace
}  // namespace qx2
