// The seven pictures of the issue, in the order of the VGA Art menu.
#pragma once

#include <vector>

#include "picture_file.h"

namespace qx2::picgen {

struct Scene {
  const char* slug;  // short name, used for the PNG previews
  pic::PictureRecord (*render)();
};

pic::PictureRecord renderLantern();
pic::PictureRecord renderMeadow();
pic::PictureRecord renderSpheres();
pic::PictureRecord renderJulia();
pic::PictureRecord renderValley();
pic::PictureRecord renderAttic();
pic::PictureRecord renderLogo();

// All scenes in picture-file order.
const std::vector<Scene>& scenes();

// Renders every scene; the same bytes on every run.
std::vector<pic::PictureRecord> renderAll();

}  // namespace qx2::picgen
