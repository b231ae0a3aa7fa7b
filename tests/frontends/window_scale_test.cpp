#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

#include "frontends/common/picture_scale.h"
#include "frontends/common/scale_kernels.h"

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

// Smooth scaling's exact pixels, drawn with each set of loops: each channel of a window pixel is
// the two nearest picture pixels' channels weighted by nearness, rounded down (k's channels
// are odd, so rounding to the nearest would show).
TEST(PictureScaler, SmoothScalingBlendsTheNearestPixelsChannelByChannel) {
    constexpr std::uint32_t k = 0xFF41C1, quarter = 0x3F1030, half = 0x7F2060, threeQuarters = 0xBF3090;
    const struct {
        const char* what;
        bool stripes;  // the picture: a row of black and `k` by turns, else `k` over black
        int areaWidth, areaHeight;
        std::vector<std::vector<std::uint32_t>> rows;  // a row of one value stands for a whole row
    } cases[] = {
        {"across, twice as wide", true, 16, 1,
         {{0, quarter, threeQuarters, threeQuarters, quarter, quarter, threeQuarters, threeQuarters,
           quarter, quarter, threeQuarters, threeQuarters, quarter, quarter, threeQuarters, k}}},
        {"down, twice as high", false, 16, 4, {{k}, {threeQuarters}, {quarter}, {0}}},
        {"down, one and a half times", false, 16, 3, {{k}, {half}, {0}}},
        // Weights of 25/256 and 230/256: 0xFF * 231 / 256 = 230.1, 0x41 * 26 / 256 = 6.6, ...
        {"down, two and a half times", false, 16, 5, {{k}, {0xE63AAE}, {half}, {0x190613}, {0}}},
    };
    const scale::Kernels* kernelSets[] = {&scale::portableKernels(), &scale::pixelKernels(),
                                          &scale::fastestKernels()};
    const char* kernelNames[] = {"portable", "pixel by pixel", "fastest"};
    for (const auto& c : cases) {
        Picture picture;
        picture.width = 8;
        picture.height = c.stripes ? 1 : 2;
        for (int i = 0; i < picture.width * picture.height; ++i) {
            picture.pixels.push_back(c.stripes ? (i % 2 ? k : 0u) : (i < picture.width ? k : 0u));
        }
        for (std::size_t set = 0; set < std::size(kernelSets); ++set) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << kernelNames[set]);
            PictureScaler scaler(*kernelSets[set]);
            scaler.configure(picture.width, picture.height, c.areaWidth, c.areaHeight, ScaleMode::smooth);
            Canvas canvas(c.areaWidth, c.areaHeight);
            scaler.draw(picture, {0, c.areaHeight}, canvas.pixels.data(), c.areaWidth);
            for (int y = 0; y < c.areaHeight; ++y) {
                const auto& row = c.rows[static_cast<std::size_t>(y)];
                for (int x = 0; x < c.areaWidth; ++x) {
                    const std::uint32_t expected = row.size() == 1 ? row[0] : row[static_cast<std::size_t>(x)];
                    ASSERT_EQ(canvas.pixels[static_cast<std::size_t>(y * c.areaWidth + x)], expected)
                        << "at " << x << "," << y;
                }
            }
        }
    }
}

// The other loops against the portable ones: the pixel-by-pixel ones, and the vector ones where
// the processor runs them.
TEST(PictureScaler, EveryLoopDrawsTheSamePixelsAsThePortableOnes) {
    std::vector<std::pair<const char*, const scale::Kernels*>> others = {{"pixel by pixel", &scale::pixelKernels()}};
    if (scale::vectorKernels()) others.emplace_back("vector", scale::vectorKernels());
    const struct {
        int pictureWidth, pictureHeight, areaWidth, areaHeight;
    } cases[] = {
        {720, 400, 1067, 800}, {720, 400, 1066, 800}, {720, 400, 1001, 777}, {640, 400, 1067, 800},
        {640, 350, 1280, 960}, {320, 200, 1067, 800}, {320, 200, 1365, 1024}, {320, 200, 963, 601},
        {640, 200, 1067, 800}, {720, 350, 720, 350},  {720, 400, 480, 360},   {720, 400, 301, 149},
        {7, 5, 29, 13},        {320, 200, 3, 1},
    };
    for (const auto& c : cases) {
        const Picture picture = pattern(c.pictureWidth, c.pictureHeight, 7);
        for (const auto& [name, kernels] : others) {
        for (const ScaleMode mode : {ScaleMode::smooth, ScaleMode::sharp}) {
            SCOPED_TRACE(testing::Message() << name << ", " << c.pictureWidth << "x" << c.pictureHeight << " to "
                                            << c.areaWidth << "x" << c.areaHeight
                                            << (mode == ScaleMode::smooth ? " smooth" : " sharp"));
            PictureScaler portable(scale::portableKernels()), fast(*kernels);
            portable.configure(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight, mode);
            fast.configure(c.pictureWidth, c.pictureHeight, c.areaWidth, c.areaHeight, mode);
            // The whole area, then a part starting at an odd column.
            const RowSpan parts[][2] = {{{0, c.areaHeight}, {0, c.areaWidth}},
                                        {{c.areaHeight / 3, c.areaHeight / 2 + 1}, {c.areaWidth / 5 + 1, c.areaWidth / 2}}};
            for (const auto& part : parts) {
                Canvas expected(c.areaWidth, c.areaHeight), drawn(c.areaWidth, c.areaHeight);
                portable.draw(picture, part[0], part[1], expected.pixels.data(), c.areaWidth);
                fast.draw(picture, part[0], part[1], drawn.pixels.data(), c.areaWidth);
                ASSERT_TRUE(drawn.pixels == expected.pixels) << "rows from " << part[0].first;
            }
        }
        }
    }
}

// Rows are blended by averaging where the weight allows, two pixels a multiplication elsewhere;
// every pair of bytes, at every weight averaging serves and some others, comes out as in the
// portable loops.
TEST(PictureScaler, RowBlendsMatchThePortableOnesForEveryPairOfBytes) {
    std::vector<const scale::Kernels*> others = {&scale::pixelKernels()};
    if (scale::vectorKernels()) others.push_back(scale::vectorKernels());
    // Pixel i of the top row holds i's low byte in every channel, the bottom row its high byte,
    // and the rows are one pixel more than a multiple of eight long.
    constexpr std::size_t count = 65536 + 1;
    std::vector<std::uint32_t> top(count), bottom(count);
    for (std::size_t i = 0; i < count; ++i) {
        top[i] = static_cast<std::uint32_t>(i & 0xFF) * 0x01010101u;
        bottom[i] = static_cast<std::uint32_t>((i >> 8) & 0xFF) * 0x01010101u;
    }
    for (const std::uint32_t weight : {64u, 128u, 192u, 1u, 25u, 127u, 255u}) {
        std::vector<std::uint32_t> expected(count), nextExpected(count);
        scale::portableKernels().blendRows(top.data(), bottom.data(), weight, expected.data(), count);
        scale::portableKernels().blendRows(top.data(), bottom.data(), 256 - weight, nextExpected.data(), count);
        for (std::size_t k = 0; k < others.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "weight " << weight << ", loops " << k);
            std::vector<std::uint32_t> blended(count), next(count);
            others[k]->blendRows(top.data(), bottom.data(), weight, blended.data(), count);
            ASSERT_TRUE(blended == expected);
            // Two rows from the same lines, as a picture twice as high gives them.
            others[k]->blendRowPair(top.data(), bottom.data(), weight, blended.data(), 256 - weight, next.data(), count);
            ASSERT_TRUE(blended == expected);
            ASSERT_TRUE(next == nextExpected);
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
