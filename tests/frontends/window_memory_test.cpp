// What the window remembers between runs, from strings and through a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "frontends/window/window_memory.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;

// Width, height and scaling must survive the trip through text, and a missing value must come back
// as missing, not as zero or a default.
TEST(WindowMemory, ReadsWhatItWrote) {
    const WindowMemory cases[] = {
        {1440, 1080, true},
        {800, 600, false},
        {std::nullopt, std::nullopt, true},
        {},
    };
    for (const WindowMemory& memory : cases) {
        const std::string text = formatWindowMemory(memory);
        const WindowMemory back = parseWindowMemory(text);
        EXPECT_EQ(back.width, memory.width) << text;
        EXPECT_EQ(back.height, memory.height) << text;
        EXPECT_EQ(back.integerScaling, memory.integerScaling) << text;
    }
}

TEST(WindowMemory, PassesOverWhatItCannotUse) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        std::optional<int> width, height;
        std::optional<bool> integer;
    };
    // Width and height stand or fall together, so one bad or missing number drops both, while
    // scaling is judged separately: the last row keeps it after garbage. An unknown word such as
    // "sharp" gives no scaling. The sv suffix on that row matters, since a plain literal would end
    // at the embedded zero byte.
    const Case cases[] = {
        {"width = 960\r\nheight=720\nscaling = smooth\n", 960, 720, false},
        {"width = 960\n", std::nullopt, std::nullopt, std::nullopt},  // half a size is none
        {"width = -5\nheight = 720\nscaling = sharp\n", std::nullopt, std::nullopt, std::nullopt},
        {"width = 99999999999\nheight = 720\n", std::nullopt, std::nullopt, std::nullopt},
        {"garbage\n\0\xff\nscaling = integer"sv, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const WindowMemory memory = parseWindowMemory(c.text);
        EXPECT_EQ(memory.width, c.width) << c.text;
        EXPECT_EQ(memory.height, c.height) << c.text;
        EXPECT_EQ(memory.integerScaling, c.integer) << c.text;
    }
}

TEST(WindowMemory, SavedIntoPrivateDirectories) {
    const fs::path root = fs::temp_directory_path() / ("qx2-window-memory-" + std::to_string(getpid()));
    const fs::path file = root / "state" / "qx2" / "window";
    // Loading before anything was saved must give empty values, not fail.
    EXPECT_EQ(loadWindowMemory(file).width, std::nullopt);
    // The save reports failure through a result that tests true, hence the assertion for false. It
    // also has to create the missing parent directories, as the test makes none.
    ASSERT_FALSE(saveWindowMemory(file, {1024, 768, true}));
    const WindowMemory back = loadWindowMemory(file);
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.height, 768);
    EXPECT_EQ(back.integerScaling, true);
    struct stat info {};
    ASSERT_EQ(::stat((root / "state" / "qx2").c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second save must replace the existing file, and the directory must still hold exactly one
    // entry afterwards.
    ASSERT_FALSE(saveWindowMemory(file, {640, 480, false}));
    EXPECT_EQ(loadWindowMemory(file).integerScaling, false);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "a temporary file was left beside it";
    fs::remove_all(root);
}

}  // namespace
}  // namespace qx2
