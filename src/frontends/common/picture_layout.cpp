/*
 * Computes, in integer arithmetic, where a 4:3 picture sits in a window, which mouse coordinate a
 * window pixel means, and how large a new window should be. The functions keep no state; the area
 * from pictureArea is meant to be passed on to insideArea and pointerToDriver.
 */
#include "frontends/common/picture_layout.h"

#include <algorithm>

namespace qx2 {
namespace {

// Rounds to the nearest pixel: 400 gives 1601 / 3 = 533, and 350 gives 1401 / 3 = 467.
int widthFor(int height) { return (height * 4 + 1) / 3; }

ViewArea centred(int windowWidth, int windowHeight, int width, int height) {
    return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

}  // namespace

ViewArea pictureArea(int windowWidth, int windowHeight, int pictureHeight, bool integerScaling) {
    if (windowWidth <= 0 || windowHeight <= 0 || pictureHeight <= 0) return {};
    if (integerScaling) {
        const int byHeight = windowHeight / pictureHeight;
        // A multiple n needs n * pictureHeight * 4 / 3 pixels of width, solved here for n. A
        // 1920x1080 window with a 400-line picture allows 3 by width and 2 by height, so the frame
        // is 1067x800 at (426, 140).
        const int byWidth = windowWidth * 3 / (4 * pictureHeight);
        const int multiple = std::min(byHeight, byWidth);
        if (multiple >= 1) {
            const int height = multiple * pictureHeight;
            return centred(windowWidth, windowHeight, std::min(widthFor(height), windowWidth),
                           height);
        }
    }
    // Cross-multiplied to compare with 4:3 without rounding. A 1000x1000 window fails the test and
    // gets a 1000x750 frame.
    if (windowWidth * 3 >= windowHeight * 4) {
        return centred(windowWidth, windowHeight, std::min(widthFor(windowHeight), windowWidth),
                       windowHeight);
    }
    const int height = std::max(1, (windowWidth * 3 + 2) / 4);
    return centred(windowWidth, windowHeight, windowWidth, std::min(height, windowHeight));
}

bool insideArea(const ViewArea& area, int x, int y) {
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

DriverPoint pointerToDriver(const ViewArea& area, int x, int y, const Machine::MouseRange& range) {
    auto axis = [](int position, int origin, int length, int low, int high) {
        if (length <= 0 || high < low) return low;
        // The last pixel has offset length - 1, so the result stays within high: with 1280 pixels
        // over 0 to 639, offset 1279 gives 1279 * 640 / 1280 = 639.
        const int offset = std::clamp(position - origin, 0, length - 1);
        const long span = static_cast<long>(high) - low + 1;
        return low + static_cast<int>(offset * span / length);
    };
    return {axis(x, area.x, area.width, range.minX, range.maxX),
            axis(y, area.y, area.height, range.minY, range.maxY)};
}

WindowSize initialWindowSize(int desktopWidth, int desktopHeight, int pictureHeight) {
    if (pictureHeight <= 0) pictureHeight = 400;
    int multiple = 2;
    if (desktopWidth > 0 && desktopHeight > 0) {
        // The width limit is turned into a height so one minimum covers both. A 1920x1080 desktop
        // gives min(918, 1224) = 918, hence two multiples of 400 lines; with no desktop size the
        // multiple stays 2.
        const int maxHeight = std::min(desktopHeight * 85 / 100, desktopWidth * 85 / 100 * 3 / 4);
        multiple = std::max(1, maxHeight / pictureHeight);
    }
    const int height = multiple * pictureHeight;
    return {widthFor(height), height};
}

}  // namespace qx2
