// DOS's files alone, with no machine around them: what becomes of a save the program leaves
// open, and the calls a handle refuses.
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace qx2 {
namespace {

// Runs DosFiles against real files in a scratch directory and judges it by return values and by
// what is on disk afterwards. Folder owns that directory from construction to destruction, and
// contents reads a file back whole for comparison. The path depends only on the process id, so two
// Folders alive at once in one process would share a directory, and the first destroyed would
// remove it for both.
class Folder {
  public:
    Folder()
        : path_(std::filesystem::temp_directory_path() /
                ("qx2-dos-files-test-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(path_), {}));
    }

  private:
    std::filesystem::path path_;
};

// An empty file and one that cannot be opened both give an empty string.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

constexpr unsigned kSave = platform::kOpenWriteOnly | platform::kOpenCreate |
                           platform::kOpenTruncate | platform::kOpenBinary;
const std::uint8_t kNew[] = {'n', 'e', 'w'};

TEST(DosFiles, ASaveLeftOpenLandsAtTheProgramsEndAndNotWhenTheMachineIsLetGo) {
    struct Case {
        const char* name;
        bool programEnds;  // DOS closes what is open; otherwise the files are only let go
        const char* left;
    };
    const Case cases[] = {{"the program ends", true, "new"},
                          {"the machine is let go", false, "old"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string path = folder.file("SAVE.TXT");
        { std::ofstream(path) << "old"; }
        {
            // The inner block destroys files before the disk is checked, so the case without
            // closeAll shows what destruction alone leaves.
            DosFiles files;
            const int handle = files.open(path.c_str(), kSave);
            ASSERT_GE(handle, 0);
            ASSERT_EQ(files.write(handle, kNew, 3), 3);
            if (c.programEnds) files.closeAll();
            EXPECT_EQ(files.openCount(), c.programEnds ? 0 : 1);
        }
        // All three bytes were accepted in both cases, yet without closeAll the old text has to
        // survive: neither the truncating open nor the write may change the file at this path.
        EXPECT_EQ(contents(path), c.left);
        EXPECT_EQ(folder.entries(), 1u);  // nothing half-written beside it
    }
}

TEST(DosFiles, AHandleRefusesWhatItWasNotOpenedFor) {
    Folder folder;
    const std::string path = folder.file("DATA");
    { std::ofstream(path) << "data"; }
    // Declared after folder, so it is destroyed first, while the directory still exists.
    DosFiles files;
    const int reading = files.open(path.c_str(), platform::kOpenReadOnly | platform::kOpenBinary);
    const int saving = files.open(folder.file("OUT").c_str(), kSave);
    ASSERT_GE(reading, 0);
    ASSERT_GE(saving, 0);
    EXPECT_NE(reading, saving);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(files.write(reading, kNew, 3), -1);
    EXPECT_EQ(files.read(saving, buffer, 4), -1);
    // Getting all four bytes of "data" also shows that the refused write did not move the read
    // position.
    EXPECT_EQ(files.read(reading, buffer, 4), 4);
    EXPECT_EQ(files.close(reading), 0);
    // A closed handle, and one never given, are no files.
    for (const int handle : {reading, 99}) {
        EXPECT_EQ(files.read(handle, buffer, 4), -1);
        EXPECT_EQ(files.write(handle, kNew, 3), -1);
        EXPECT_EQ(files.seek(handle, 0, 0), -1);
        EXPECT_EQ(files.close(handle), -1);
    }
    EXPECT_EQ(files.close(saving), 0);
    EXPECT_EQ(contents(folder.file("OUT")), "");
}

}  // namespace
}  // namespace qx2
