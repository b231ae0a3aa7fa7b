// qx2-picgen: renders the seven VGA pictures and writes the picture file.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "picture_file.h"
#include "png_io.h"
#include "quantise.h"
#include "scenes.h"

namespace {

constexpr const char* kHelp =
    "usage: qx2-picgen [--png DIR] OUT.dat\n"
    "Renders the seven VGA Art pictures and writes them to OUT.dat as a picture file.\n"
    "  --png DIR   also write each picture as DIR/NN-name.png to look at\n";

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace qx2;
  std::vector<std::string> args(argv + 1, argv + argc);
  fs::path output;
  fs::path pngDir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (args[i] == "--png") {
      if (i + 1 >= args.size()) {
        std::cerr << "qx2-picgen: --png needs a directory\n";
        return 2;
      }
      // Stepping i past the directory keeps the loop from reading it as OUT.dat. The next argument
      // is taken even if it starts with a dash.
      pngDir = args[++i];
    } else if (output.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      // Only a first plain argument lands here; a second finds output already set and is rejected
      // below. A lone "-" passes the length test and counts as a file name.
      output = args[i];
    } else {
      std::cerr << "qx2-picgen: unexpected argument " << args[i] << "\n" << kHelp;
      return 2;
    }
  }
  if (output.empty()) {
    std::cerr << kHelp;
    return 2;
  }
  try {
    // Rendering finishes before anything is written, so an exception in a scene leaves an existing
    // OUT.dat untouched.
    const auto records = picgen::renderAll();
    // The picture file goes first: if a PNG fails later, the exit code is 1 although OUT.dat has
    // been written.
    pic::writeFileAtomically(output, pic::serialisePictures(records));
    if (!pngDir.empty()) {
      fs::create_directories(pngDir);
      const auto& list = picgen::scenes();
      for (std::size_t i = 0; i < records.size(); ++i) {
        // Records and scenes are paired by index, so both must keep the same order. Index 3 gives
        // 03-, then the slug.
        const std::string name = (i < 10 ? "0" : "") + std::to_string(i) + "-" + list[i].slug + ".png";
        pic::writeFileAtomically(pngDir / name, pic::encodeIndexedPng(records[i].pixels.data(), pic::kWidth,
                                                                      pic::kHeight, pic::expandPalette(records[i])));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "qx2-picgen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
