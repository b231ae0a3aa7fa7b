/*
 * Finds the folder for screenshots, stretches the picture to 4:3 and writes the finished PNG under
 * an unused name. picturesEnvironment() reads the environment once into a plain struct, and
 * picturesFolder() works from that struct and the disk. An empty path from picturesFolder() means
 * no usable folder, while saveScreenshot() takes an empty folder as the current directory, so the
 * caller decides what to do in between.
 */
#include "frontends/window/screenshot.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "common/output_file.h"
#include "frontends/common/picture_scale.h"

namespace qx2 {
namespace {

// A std::string must not be built from the null that getenv gives for an unset name.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_PICTURES_DIR's value in a user-dirs.dirs file: "$HOME/Pictures" or an absolute path, in
// double quotes. Empty when the file names none.
std::string folderInUserDirs(const std::filesystem::path& file, const std::string& home) {
    std::ifstream in(file);
    std::string line, found;
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        // The key must come first after the blanks, so a line commented out with # is passed over.
        if (text.substr(0, kKey.size()) != kKey) continue;
        text.remove_prefix(kKey.size());
        while (!text.empty() &&
               (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        // Dropping the five characters of $HOME keeps the slash: with home /home/user,
        // "$HOME/Shots" becomes /home/user/Shots. The loop goes on after a match, so the last
        // usable line wins, and relative paths are ignored.
        if (text == "$HOME" || text.substr(0, 6) == "$HOME/") {
            if (home.empty()) continue;
            found = home + std::string(text.substr(5));
        } else if (!text.empty() && text.front() == '/') {
            found = std::string(text);
        }
    }
    return found;
}

bool usableFolder(const std::filesystem::path& folder, const std::string& home) {
    std::error_code error;
    if (folder.empty() || !folder.is_absolute() || !std::filesystem::is_directory(folder, error)) {
        return false;
    }
    // Compares the directories themselves, not their spelling, so a symbolic link to the home
    // folder is refused too.
    return home.empty() || !std::filesystem::equivalent(folder, home, error);
}

std::string screenshotName(std::time_t taken, int attempt) {
    std::tm local{};
    localtime_r(&taken, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = std::string("qx2-") + stamp;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name + ".png";
}

}  // namespace

PicturesEnvironment picturesEnvironment() {
    return {variable("HOME"), variable("XDG_PICTURES_DIR"), variable("XDG_CONFIG_HOME")};
}

std::filesystem::path picturesFolder(const PicturesEnvironment& environment) {
    const std::string& home = environment.home;
    std::filesystem::path folder = environment.picturesDir;
    if (folder.empty()) {
        std::filesystem::path config = environment.configHome;
        // A relative $XDG_CONFIG_HOME is treated like an unset one.
        if (!config.is_absolute() && !home.empty())
            config = std::filesystem::path(home) / ".config";
        if (config.is_absolute()) folder = folderInUserDirs(config / "user-dirs.dirs", home);
    }
    if (folder.empty() && !home.empty()) folder = std::filesystem::path(home) / "Pictures";
    // Only the folder chosen is checked: a set $XDG_PICTURES_DIR that does not exist gives an
    // empty path, not a try at the next source.
    return usableFolder(folder, home) ? folder : std::filesystem::path();
}

Picture aspectCorrected(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return picture;
    int width = picture.width;
    // Height follows from width, rounded to nearest: 720 gives 2162 / 4 = 540. Where that would
    // shrink the picture, the height stays and the width grows instead: 640x500 becomes 667x500.
    int height = (width * 3 + 2) / 4;
    if (height < picture.height) {
        height = picture.height;
        width = (height * 4 + 1) / 3;
    }
    Picture corrected;
    corrected.width = width;
    corrected.height = height;
    corrected.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    PictureScaler scaler;
    scaler.configure(picture.width, picture.height, width, height, ScaleMode::sharp);
    scaler.draw(picture, {0, height}, corrected.pixels.data(), width);
    return corrected;
}

std::variant<std::filesystem::path, std::string> saveScreenshot(const std::string& png,
                                                                const std::filesystem::path& folder,
                                                                std::time_t taken) {
    if (png.empty()) return std::string("the picture could not be made into a PNG");
    constexpr int kAttempts = 1000;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::filesystem::path path = folder / screenshotName(taken, attempt);
        const std::error_code error = writeOutputFile(path.string(), png, {.newNameOnly = true});
        if (!error) return path;
        // A taken name leads to the next suffix; any other error would most likely meet the next
        // name too, so it ends the attempts.
        if (error != std::errc::file_exists) return path.string() + ": " + error.message();
    }
    return (folder.empty() ? std::string(".") : folder.string()) +
           ": too many screenshots of the same second";
}

}  // namespace qx2
