// qx2-pic: the picture-file tool for people who make an issue of their own.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "vga_art_menu.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "qx2-pic " QX2_VERSION "\n";
    return 0;
  }
  return qx2::pic::runCommandLine(args, std::cout, std::cerr, qx2::pic::vgaArtMenuItems());
}
