/*
 * Reads the display variables once into a DisplayEnvironment, from which the other functions work
 * out the driver list to try, judge the driver that started and word the messages, without
 * touching the environment again.
 */
#include "frontends/window/video_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qx2 {
namespace {

// Unset and set-but-empty both come out as "", so callers need only test empty().
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because this std::equal reads as many characters of `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the comma-separated `list` names `driver`.
bool listNames(std::string_view list, std::string_view driver) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        // Without a comma the count is npos, so substr takes all that is left: "x11,kmsdrm" is
        // compared as "x11", then "kmsdrm".
        if (sameName(list.substr(0, comma), driver)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

DisplayEnvironment displayEnvironment() {
    return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("SDL_VIDEODRIVER")};
}

std::string driversToTry(const DisplayEnvironment& environment) {
    if (!environment.requestedDriver.empty()) return "";
    std::string drivers;
    if (!environment.display.empty()) drivers = "x11";
    // With both displays named the result is "x11,wayland"; with only the second, "wayland"
    // without a leading comma.
    if (!environment.waylandDisplay.empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool showsAWindow(std::string_view driver, const DisplayEnvironment& environment) {
    if (sameName(driver, "x11") || sameName(driver, "wayland")) return true;
    return sameName(driver, "kmsdrm") && listNames(environment.requestedDriver, "kmsdrm");
}

std::string namedDisplays(const DisplayEnvironment& environment) {
    std::string names;
    if (!environment.display.empty()) names = "DISPLAY=" + environment.display;
    if (!environment.waylandDisplay.empty()) {
        names += (names.empty() ? "" : " and ") + std::string("WAYLAND_DISPLAY=") + environment.waylandDisplay;
    }
    return names;
}

}  // namespace qx2
