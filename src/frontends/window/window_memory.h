// What the window remembers from one run to the next: its size and its scaling mode, in
// $XDG_STATE_HOME/qx2/window as "name = value" lines. It is the program's own note, not a
// setting: a line it cannot use is passed over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qx2 {

struct WindowMemory {
    std::optional<int> width, height;  // the window's size in screen coordinates
    std::optional<bool> integerScaling;
};

WindowMemory parseWindowMemory(std::string_view text);
std::string formatWindowMemory(const WindowMemory& memory);

// The file, where the environment gives a state directory.
std::optional<std::filesystem::path> windowMemoryFile();
// Nothing remembered when the file is missing or unreadable.
WindowMemory loadWindowMemory(const std::filesystem::path& file);
// Writes the file whole (its directories made private to the user where missing); returns what
// went wrong, or nothing.
std::optional<std::string> saveWindowMemory(const std::filesystem::path& file, const WindowMemory& memory);

}  // namespace qx2
