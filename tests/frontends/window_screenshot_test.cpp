/*
 * Exercises the steps from a picture to a saved screenshot: choosing the folder from the
 * environment, naming and writing the file, encoding pixels as PNG, and stretching to the 4:3
 * shape. The tests that touch the disk build what they need inside a Scratch directory and pass
 * its path in as the home or target folder. The image tests share stripes(), whose pixels tell the
 * parity of their row and their column, so a misplaced or mixed pixel shows.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <fstream>
#include <set>

#include "frontends/common/rgb_png.h"
#include "frontends/window/screenshot.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

// A directory of the test's own, removed with everything in it at the end.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a string
        // of our own that can be changed.
        std::string pattern = (fs::temp_directory_path() / "qx2-shot-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch directory");
        path_ = pattern;
    }
    ~Scratch() {
        // With an error_code, remove_all reports a filesystem failure instead of throwing it; an
        // exception leaving a destructor would end the whole test program.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    // Each object owns its directory: a copy would delete it while the other was still using it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeText(const fs::path& file, const std::string& text) {
    // Makes the parents first, since an ofstream creates a file but not its folder. The unnamed
    // stream closes at the end of its statement, so the text is on disk before the caller goes on.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string readAll(const fs::path& file) {
    // Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty
    // string, so comparing with non-empty text fails.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cases fix the order of precedence: $XDG_PICTURES_DIR, then user-dirs.dirs, then ~/Pictures.
// A source that names a missing folder ends the search with no folder: with "$HOME/Fotos"
// configured and only Pictures made, the answer is empty, not Pictures.
TEST(Screenshot, PicturesFolderAsXdgUserDirNamesIt) {
    const struct {
        const char* what;
        std::vector<const char*> folders;  // made under home
        const char* userDirs;              // ~/.config/user-dirs.dirs, when not null
        const char* picturesDir;           // $XDG_PICTURES_DIR under home, when not null
        const char* expected;              // under home; "" for none
    } cases[] = {
        {"~/Pictures", {"Pictures"}, nullptr, nullptr, "Pictures"},
        {"no ~/Pictures", {}, nullptr, nullptr, ""},
        {"user-dirs.dirs under $HOME", {"Pictures", "Bilder"}, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr, "Bilder"},
        {"user-dirs.dirs among others", {"Images"},
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Images\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", nullptr, "Images"},
        {"user-dirs.dirs naming home means none", {"Pictures"}, "XDG_PICTURES_DIR=\"$HOME/\"\n", nullptr, ""},
        {"user-dirs.dirs naming a missing folder", {"Pictures"}, "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", nullptr, ""},
        {"$XDG_PICTURES_DIR first", {"Pictures", "Bilder", "shots"}, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "shots", "shots"},
        {"$XDG_PICTURES_DIR missing", {"Pictures"}, nullptr, "gone", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch home;
        for (const char* folder : c.folders) fs::create_directories(home.path() / folder);
        if (c.userDirs) writeText(home.path() / ".config" / "user-dirs.dirs", c.userDirs);
        PicturesEnvironment environment{home.path().string(), "", ""};
        if (c.picturesDir) environment.picturesDir = (home.path() / c.picturesDir).string();
        // "No folder" is an empty path. Joining "" to the home would give the home with a trailing
        // separator, which does not compare equal to it.
        const fs::path expected = *c.expected ? home.path() / c.expected : fs::path();
        EXPECT_EQ(picturesFolder(environment), expected);
    }
}

TEST(Screenshot, UserDirsAreReadFromXdgConfigHome) {
    Scratch home;
    fs::create_directories(home.path() / "art");
    // Exists so that the second call has a folder to fall back to; the first must still prefer
    // art.
    fs::create_directories(home.path() / "Pictures");
    writeText(home.path() / "elsewhere" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + (home.path() / "art").string() + "\"\n");
    EXPECT_EQ(picturesFolder({home.path().string(), "", (home.path() / "elsewhere").string()}), home.path() / "art");
    // A relative $XDG_CONFIG_HOME is no configuration folder: ~/.config is, and has no file.
    EXPECT_EQ(picturesFolder({home.path().string(), "", "elsewhere"}), home.path() / "Pictures");
}

TEST(Screenshot, EachShotGetsANewNameAndNothingIsOverwritten) {
    Scratch folder;
    // One fixed time for all the shots makes them compete for the same name, so only the numbering
    // can keep them apart.
    const std::time_t taken = 1'700'000'000;
    std::set<fs::path> saved;
    fs::path first;
    for (int i = 0; i < 3; ++i) {
        const auto result = saveScreenshot("shot " + std::to_string(i), folder.path(), taken);
        // The variant holds the path on success and a message on failure. The message is fetched
        // only when the assertion fails, so the get does not throw on success.
        ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<std::string>(result);
        const fs::path path = std::get<fs::path>(result);
        EXPECT_EQ(path.parent_path(), folder.path());
        EXPECT_EQ(path.extension(), ".png");
        EXPECT_EQ(readAll(path), "shot " + std::to_string(i));
        saved.insert(path);
        if (i == 0) first = path;
    }
    EXPECT_EQ(saved.size(), 3u);
    // A file, or a link to one, already at the next name is left as it is.
    const std::string stem = first.stem().string();
    const fs::path target = folder.path() / "target";
    writeText(target, "keep");
    // Three shots are saved, so -4 is the next suffix. The link takes it, and the shot must move
    // on to -5; had the save followed the link, target would read "shot 4" instead of "keep".
    fs::create_symlink(target, folder.path() / (stem + "-4.png"));
    const auto fifth = saveScreenshot("shot 4", folder.path(), taken);
    ASSERT_TRUE(std::holds_alternative<fs::path>(fifth));
    EXPECT_EQ(std::get<fs::path>(fifth), folder.path() / (stem + "-5.png"));
    EXPECT_EQ(readAll(target), "keep");
    EXPECT_EQ(readAll(first), "shot 0");
}

TEST(Screenshot, AFolderThatCannotTakeItSaysWhy) {
    Scratch folder;
    const auto result = saveScreenshot("png", folder.path() / "missing", 0);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    // The message has to name the folder, and the failed save must not create it.
    EXPECT_NE(std::get<std::string>(result).find("missing"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

// Fills the picture row by row: even rows are 0x00FF00 and odd ones 0xFF0000, with the low eight
// bits of the column in the blue byte. Column 3 of row 1 is 0xFF0003.
Picture stripes(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.pixels.push_back(static_cast<std::uint32_t>((y % 2 ? 0xFF0000 : 0x00FF00) | (x & 0xFF)));
        }
    }
    return p;
}

TEST(Screenshot, PngHoldsThePictureExactly) {
    // Nine pixels make rows of 27 bytes, not a multiple of four, so stray row padding would shift
    // the pixels after it.
    const Picture picture = stripes(9, 5);
    const std::string png = encodeRgbPng(picture);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // Has to come between the two read calls: the first fills in the size and the file's own
    // format, the second converts to the format set here.
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(image.width, 9u);
    ASSERT_EQ(image.height, 5u);
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the index 3 * i below relies on.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t read = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
        ASSERT_EQ(read, picture.pixels[i]) << "pixel " << i;
    }
}

TEST(Screenshot, AspectCorrectionStretchesToFourByThree) {
    // One side is kept and the other grows: 720x400 keeps its width and gets 720 * 3 / 4 = 540
    // rows, while 300x300 keeps its height and gets 300 * 4 / 3 = 400 columns.
    const struct {
        int width, height, correctedWidth, correctedHeight;
    } cases[] = {{720, 400, 720, 540}, {640, 350, 640, 480}, {320, 200, 320, 240},
                 {720, 350, 720, 540}, {640, 480, 640, 480}, {300, 300, 400, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Picture corrected = aspectCorrected(stripes(c.width, c.height));
        EXPECT_EQ(corrected.width, c.correctedWidth);
        EXPECT_EQ(corrected.height, c.correctedHeight);
        ASSERT_EQ(corrected.pixels.size(), static_cast<std::size_t>(c.correctedWidth * c.correctedHeight));
    }
    // Stretched sharply: a row mixes two lines only where the edge between them falls inside
    // it, which all 399 edges do but the 19 on a row boundary (20 lines are exactly 27 rows).
    const Picture corrected = aspectCorrected(stripes(720, 400));
    int blended = 0;
    for (int y = 0; y < corrected.height; ++y) {
        // The width is unchanged, so the first pixel stands for its row. The mask drops the blue
        // byte, which holds the column, and leaves only the stripe colour.
        const std::uint32_t p = corrected.pixels[static_cast<std::size_t>(y * corrected.width)] & 0xFFFF00;
        if (p != 0xFF0000 && p != 0x00FF00) ++blended;
    }
    // A line is 540 / 400 = 1.35 rows tall, so no row holds two edges and each edge inside a row
    // blends one row: 399 - 19 = 380.
    EXPECT_EQ(blended, 380);
}

}  // namespace
}  // namespace qx2
