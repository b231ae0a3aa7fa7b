/*
 * Checks two decisions about SDL's video drivers: which ones to try for the displays the
 * environment names, and whether a given driver counts as showing a window. Both work on a
 * DisplayEnvironment passed in by value, so no display is needed to run the tests.
 */
#include <gtest/gtest.h>

#include "frontends/window/video_driver.h"

namespace qx2 {
namespace {

TEST(VideoDriver, SdlTriesOnlyTheDisplaysTheEnvironmentNames) {
    const struct {
        // In order: DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER.
        DisplayEnvironment environment;
        const char* drivers;
        const char* named;
    } cases[] = {
        {{"", "", ""}, "", ""},
        {{":0", "", ""}, "x11", "DISPLAY=:0"},
        {{"", "wayland-0", ""}, "wayland", "WAYLAND_DISPLAY=wayland-0"},
        {{"localhost:10.0", "wayland-1", ""}, "x11,wayland", "DISPLAY=localhost:10.0 and WAYLAND_DISPLAY=wayland-1"},
        // A driver asked for by name is SDL's to find.
        {{":0", "", "kmsdrm"}, "", "DISPLAY=:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        EXPECT_EQ(driversToTry(c.environment), c.drivers);
        EXPECT_EQ(namedDisplays(c.environment), c.named);
    }
}

// The request is a comma-separated list matched by whole names, ignoring case: "x11,KMSDRM" and
// "kmsdrm" both admit KMSDRM, "kmsdrm_legacy" does not. Asking for offscreen or dummy does not
// make them acceptable.
TEST(VideoDriver, OnlyDriversThatShowAWindowAreTaken) {
    const struct {
        const char* driver;
        const char* requested;
        bool shows;
    } cases[] = {
        {"x11", "", true},
        {"wayland", "", true},
        {"wayland", "wayland,x11", true},
        {"offscreen", "", false},
        {"offscreen", "offscreen", false},
        {"dummy", "dummy", false},
        {"evdev", "", false},
        {"", "", false},
        // The console's mode setting takes the whole screen: only when asked for.
        {"KMSDRM", "", false},
        {"KMSDRM", "kmsdrm", true},
        {"KMSDRM", "x11,KMSDRM", true},
        {"KMSDRM", "kmsdrm_legacy", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " with SDL_VIDEODRIVER=" + c.requested);
        EXPECT_EQ(showsAWindow(c.driver, {":0", "", c.requested}), c.shows);
    }
}

}  // namespace
}  // namespace qx2
