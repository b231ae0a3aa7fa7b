/*
 * Checks the geometry between the window and the emulated picture. pictureArea places a 4:3 frame
 * in the window, and its result is the kind of area that pointerToDriver and insideArea take to
 * turn window positions into mouse coordinates or to tell picture from bars. initialWindowSize
 * picks the size of a new window. Tables pin exact numbers, while sweeps over many sizes and
 * columns check the rules that must hold between them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontends/common/picture_layout.h"

namespace qx2 {
namespace {

// Smooth: 1080 rows allow 1080 * 4 / 3 = 1440 columns, leaving (1920 - 1440) / 2 = 240 at the
// left. Integer: 400 lines fit twice into 1080, so the height is 800, the width 1066.7 rounded to
// 1067, and the left bar 426.5 cut to 426. Where not even one multiple fits, as in 640x300, the
// smooth size is used instead.
TEST(WindowLayout, PictureAreaIsACentredFourByThreeFrame) {
    const struct {
        const char* what;
        int windowWidth, windowHeight, pictureHeight;
        bool integer;
        ViewArea expected;
    } cases[] = {
        {"exact 4:3 window", 1024, 768, 400, false, {0, 0, 1024, 768}},
        {"wide window: bars left and right", 1920, 1080, 400, false, {240, 0, 1440, 1080}},
        {"tall window: bars above and below", 800, 1000, 400, false, {0, 200, 800, 600}},
        {"320x200 pictures fill the same frame", 1920, 1080, 200, false, {240, 0, 1440, 1080}},
        {"integer: text rows doubled", 1920, 1080, 400, true, {426, 140, 1067, 800}},
        {"integer: 200 lines times five", 1920, 1080, 200, true, {293, 40, 1333, 1000}},
        {"integer: EGA 350 lines times three", 1920, 1080, 350, true, {260, 15, 1400, 1050}},
        {"integer: width limits the multiple", 1100, 1080, 400, true, {16, 140, 1067, 800}},
        {"integer: too small for one multiple", 640, 300, 400, true, {120, 0, 400, 300}},
        {"empty window", 0, 0, 400, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pictureArea(c.windowWidth, c.windowHeight, c.pictureHeight, c.integer), c.expected);
    }
}

TEST(WindowLayout, EveryWindowSizeGetsAFourByThreeAreaInside) {
    // The odd steps of 37 and 41 bring up many different remainders, where rounding mistakes in
    // size or centring would show.
    for (int width = 100; width <= 2000; width += 37) {
        for (int height = 100; height <= 1600; height += 41) {
            for (bool integer : {false, true}) {
                const ViewArea area = pictureArea(width, height, 400, integer);
                SCOPED_TRACE(testing::Message() << width << "x" << height << " integer " << integer);
                ASSERT_GE(area.x, 0);
                ASSERT_GE(area.y, 0);
                ASSERT_LE(area.x + area.width, width);
                ASSERT_LE(area.y + area.height, height);
                // Within a pixel of 4:3, and centred within a pixel.
                ASSERT_LE(std::abs(area.width * 3 - area.height * 4), 4);
                ASSERT_LE(std::abs(width - area.width - 2 * area.x), 1);
                ASSERT_LE(std::abs(height - area.height - 2 * area.y), 1);
                // Smooth: one side touches the window's edges.
                if (!integer) {
                    ASSERT_TRUE(area.width >= width - 1 || area.height >= height - 1);
                }
                // One multiple of 400 lines is 533.3 columns wide, so from 534 by 400 upwards a
                // whole multiple must be found; smaller windows may fall back to a fractional
                // size.
                if (integer && height >= 400 && width >= 534) {
                    ASSERT_EQ(area.height % 400, 0);
                }
            }
        }
    }
}

// Both ends of a range are included, so 0 to 639 is 640 columns: window x 960 gives (960 - 240) *
// 640 / 1440 = 320. Points outside the picture are held to its nearest edge, each axis on its own.
TEST(WindowLayout, PointerMapsThePictureOntoTheDriverRange) {
    const ViewArea area{240, 0, 1440, 1080};
    const Machine::MouseRange textRange{0, 639, 0, 399, 8, 8};
    const Machine::MouseRange narrowRange{8, 631, 16, 199, 1, 1};
    const struct {
        const char* what;
        int x, y;
        Machine::MouseRange range;
        DriverPoint expected;
    } cases[] = {
        {"top left pixel", 240, 0, textRange, {0, 0}},
        {"bottom right pixel", 1679, 1079, textRange, {639, 399}},
        {"centre", 960, 540, textRange, {320, 200}},
        {"left bar holds at the edge", 10, 540, textRange, {0, 200}},
        {"right bar holds at the edge", 1900, 54, textRange, {639, 20}},
        {"above the window", 600, -30, textRange, {160, 0}},
        {"range not starting at zero", 240, 0, narrowRange, {8, 16}},
        {"range end", 1679, 1079, narrowRange, {631, 199}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pointerToDriver(area, c.x, c.y, c.range), c.expected);
    }
    // An area without size has no scale to divide by; the answer is then the range's lowest
    // corner.
    EXPECT_EQ(pointerToDriver(ViewArea{}, 50, 50, narrowRange), (DriverPoint{8, 16}));
}

TEST(WindowLayout, EveryDriverPointIsReachable) {
    // Each pixel column maps to a distinct, increasing driver column and none is skipped when
    // the picture has more pixels than the range.
    const ViewArea area{0, 0, 1067, 800};
    const Machine::MouseRange range{0, 639, 0, 399, 1, 1};
    // Starting at -1 forces the first column to be at most 0. With 1067 pixels for 640 columns
    // neighbours may share a column, but a step above one would skip a column.
    int previous = -1;
    for (int x = 0; x < area.width; ++x) {
        const int column = pointerToDriver(area, x, 0, range).x;
        ASSERT_GE(column, previous);
        ASSERT_LE(column, previous + 1);
        previous = column;
    }
    // Steps of at most one prove full coverage only together with arrival at the last column.
    EXPECT_EQ(previous, 639);
}

// The right and bottom limits are exclusive: 240 + 1440 = 1680 is the first column outside.
TEST(WindowLayout, InsideAreaExcludesTheBars) {
    const ViewArea area{240, 0, 1440, 1080};
    EXPECT_TRUE(insideArea(area, 240, 0));
    EXPECT_TRUE(insideArea(area, 1679, 1079));
    EXPECT_FALSE(insideArea(area, 239, 500));
    EXPECT_FALSE(insideArea(area, 1680, 500));
    EXPECT_FALSE(insideArea(area, 500, 1080));
}

// The multiple is not simply the largest that fits: five times 200 lines would be 1333x1000 on a
// 1920x1050 desktop, yet four times is expected, and 350 lines stop at three times on a desktop
// 1400 high.
TEST(WindowLayout, FirstWindowSizeIsAWholeMultipleThatFits) {
    const struct {
        int desktopWidth, desktopHeight, pictureHeight;
        WindowSize expected;
    } cases[] = {
        {1920, 1050, 400, {1067, 800}},
        {1280, 1024, 400, {1067, 800}},
        {1920, 1050, 200, {1067, 800}},
        {2560, 1400, 350, {1400, 1050}},
        {640, 480, 400, {533, 400}},   // smaller than one multiple: one it is
        {0, 0, 400, {1067, 800}},      // desktop size unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktopWidth << "x" << c.desktopHeight << " " << c.pictureHeight);
        EXPECT_EQ(initialWindowSize(c.desktopWidth, c.desktopHeight, c.pictureHeight), c.expected);
    }
}

}  // namespace
}  // namespace qx2
