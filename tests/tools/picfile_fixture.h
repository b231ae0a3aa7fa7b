// Helpers for the picture-file tool's tests: a private directory, PNG and picture-file writers,
// and the command line run in-process.
#pragma once

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "picture_file.h"

namespace qx2::pic::testing {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qx2pic-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// Writes a PNG in any of libpng's simple formats, as a paint program would.
inline void writePng(const fs::path& path, int width, int height, png_uint_32 format,
                     const std::vector<std::uint8_t>& data, const std::uint8_t* colormap = nullptr,
                     png_uint_32 colours = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  image.colormap_entries = colours;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, data.data(), 0, colormap), 0)
      << image.message;
}

inline void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RunResult {
  int status;
  std::string out, err;
};

// `menu` stands for the VGA Art menu of the issue; by default it has no items to warn about.
inline RunResult run(const std::vector<std::string>& args, const MenuItems& menu = {}) {
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err, menu);
  return {status, out.str(), err.str()};
}

}  // namespace qx2::pic::testing
