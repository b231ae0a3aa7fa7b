/*
 * Keeps the window's size and scaling choice between runs as a small text file of `name = value`
 * lines. Loading reads the whole file and hands it to the parser, which drops what it cannot use
 * instead of failing. Saving creates the parent directories, then writes the formatted text.
 * Absent values stay empty optionals, so a missing file and an empty one give the same result.
 */
#include "frontends/window/window_memory.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/output_file.h"
#include "frontends/common/user_dirs.h"

namespace qx2 {
namespace {

// Sizes beyond any screen are no memory of a window.
constexpr int kLargestSide = 32768;

// The carriage return is stripped too, so lines ending in CRLF parse the same.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<int> side(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "800x" stops at the x and is refused, as are empty and
    // overflowing values.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value <= 0 || value > kLargestSide) return std::nullopt;
    return value;
}

}  // namespace

WindowMemory parseWindowMemory(std::string_view text) {
    WindowMemory memory;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a newline; `end + 1` would then wrap to 0 and the loop would
        // never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (name == "width") {
            // A repeated name overrides the earlier one, even with a bad value, which clears it.
            memory.width = side(value);
        } else if (name == "height") {
            memory.height = side(value);
        } else if (name == "scaling") {
            if (value == "integer") memory.integerScaling = true;
            if (value == "smooth") memory.integerScaling = false;
        }
    }
    // A size is remembered whole or not at all.
    if (!memory.width || !memory.height) memory.width = memory.height = std::nullopt;
    return memory;
}

// The heading must stay free of '=', which is what makes the parser skip it.
std::string formatWindowMemory(const WindowMemory& memory) {
    std::string text = "# qx2 writes this when its window closes\n";
    if (memory.width && memory.height) {
        text += "width = " + std::to_string(*memory.width) + "\nheight = " +
                std::to_string(*memory.height) + "\n";
    }
    if (memory.integerScaling) text += std::string("scaling = ") + (*memory.integerScaling ? "integer" : "smooth") + "\n";
    return text;
}

std::optional<std::filesystem::path> windowMemoryFile() {
    const auto directory = stateDirectory(processEnvironment());
    if (!directory) return std::nullopt;
    return *directory / "window";
}

WindowMemory loadWindowMemory(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return parseWindowMemory(text.str());
}

std::optional<std::string> saveWindowMemory(const std::filesystem::path& file, const WindowMemory& memory) {
    // Missing directories are made one by one, readable by the user alone.
    std::filesystem::path made;
    for (const auto& part : file.parent_path()) {
        made /= part;
        // EEXIST is the normal case for the leading parts, the root included.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return made.string() + ": " + std::strerror(errno);
        }
    }
    if (const std::error_code error = writeOutputFile(file.string(), formatWindowMemory(memory))) {
        return file.string() + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace qx2
