// Where the monitor picture goes in a window or a page, and where the host pointer lands in the
// mouse driver's coordinates.
#pragma once

#include "platform/machine.h"

namespace qx2 {

struct ViewArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ViewArea&) const = default;
};

// The picture area in a window of `windowWidth` x `windowHeight` pixels: a 4:3 frame (the shape
// of the PC's monitor, whatever the picture's pixel count), centred, with black bars around it.
// Smooth: the largest such frame. Integer: the frame's height is the largest whole multiple of
// the picture's height that fits, so every scan line gets the same number of pixel rows; when
// not even one multiple fits, the smooth frame is used.
ViewArea pictureArea(int windowWidth, int windowHeight, int pictureHeight, bool integerScaling);

// The driver coordinate for window pixel (x, y): the picture area spans the driver's range;
// a pointer over the bars is held at the nearest edge.
struct DriverPoint {
    int x = 0, y = 0;
    bool operator==(const DriverPoint&) const = default;
};
DriverPoint pointerToDriver(const ViewArea& area, int x, int y, const Machine::MouseRange& range);

bool insideArea(const ViewArea& area, int x, int y);

// The window's first client size: a 4:3 frame whose height is a whole multiple of the picture's
// height, as large as fits in 85% of the usable desktop (and at least one multiple).
struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};
WindowSize initialWindowSize(int desktopWidth, int desktopHeight, int pictureHeight);

}  // namespace qx2
