/*
 * Checks graphicsProcessorLikely against made-up device directories, so the results don't depend
 * on the hardware of the machine running the tests. Each case builds its own tree of empty-looking
 * files, passes the tree's root with the flag that forces software rendering, and compares the
 * answer; the tree goes away when the loop pass ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "frontends/window/graphics_processor.h"

namespace qx2 {
namespace {

// A stand-in for /dev with the given entries as plain files: only their names are looked at.
class FakeDevices {
public:
    explicit FakeDevices(std::initializer_list<const char*> entries) {
        // The process id keeps test processes running side by side apart, and the counter
        // separates instances within one process.
        root_ = std::filesystem::temp_directory_path() /
                ("qx2-devices-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        std::filesystem::create_directories(root_);
        for (const char* entry : entries) {
            const auto path = root_ / entry;
            // An ofstream creates no directories, so "dri/renderD128" needs "dri" first; for
            // "nvidia0" the parent is the root itself.
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path).put('\0');
        }
    }
    ~FakeDevices() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& root() const { return root_; }

private:
    static inline int count_ = 0;
    std::filesystem::path root_;
};

TEST(GraphicsProcessor, ARenderNodeOrNvidiasDeviceIsOne) {
    const struct {
        const char* name;
        std::initializer_list<const char*> entries;
        bool softwareForced;
        bool expected;
    } cases[] = {
        {"nothing", {}, false, false},
        {"a render node", {"dri/renderD128"}, false, true},
        {"a display controller alone (simpledrm, a virtual machine's screen)", {"dri/card0"}, false, false},
        {"a card with its render node", {"dri/card1", "dri/renderD129"}, false, true},
        {"NVIDIA's device", {"nvidia0", "nvidiactl"}, false, true},
        {"software rendering forced", {"dri/renderD128"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeDevices devices(c.entries);
        EXPECT_EQ(graphicsProcessorLikely(devices.root(), c.softwareForced), c.expected);
    }
}

}  // namespace
}  // namespace qx2
