// The window's screenshots: the picture the window shows, as a PNG in the user's pictures folder
// under a name of its own.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/scanout.h"

namespace qx2 {

// What decides the pictures folder: $HOME, $XDG_PICTURES_DIR and $XDG_CONFIG_HOME (empty when
// unset).
struct PicturesEnvironment {
    std::string home;
    std::string picturesDir;
    std::string configHome;
};
PicturesEnvironment picturesEnvironment();

// The folder for pictures as xdg-user-dir names it: $XDG_PICTURES_DIR, else the one that
// user-dirs.dirs in the configuration folder names, else ~/Pictures; only a directory that
// exists (and is not the home folder itself, which means "none"). Empty when there is none.
std::filesystem::path picturesFolder(const PicturesEnvironment& environment);

// The picture stretched to the 4:3 shape of the monitor it was made for, never made smaller on
// either axis (720x400 becomes 720x540, 320x200 becomes 320x240), scaled sharply.
Picture aspectCorrected(const Picture& picture);

// Writes `png` into `folder` (the current directory when empty) under a new name made from
// `taken`, qx2-YYYYMMDD-HHMMSS.png, with -2, -3, ... added when that is already there; an
// existing file is never touched. Returns the path written, or why nothing was.
std::variant<std::filesystem::path, std::string> saveScreenshot(const std::string& png,
                                                                 const std::filesystem::path& folder,
                                                                 std::time_t taken);

}  // namespace qx2
