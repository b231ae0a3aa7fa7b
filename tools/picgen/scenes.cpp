/*
 * Holds the table of picture scenes, built once on the first call, and renders it front to back,
 * so a scene's place in the list becomes its record's place in the result.
 */
#include "scenes.h"

namespace qx2::picgen {

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> list = {
      {"lantern", renderLantern}, {"meadow", renderMeadow}, {"spheres", renderSpheres}, {"julia", renderJulia},
      {"valley", renderValley},   {"attic", renderAttic},   {"logo", renderLogo},
  };
  return list;
}

std::vector<pic::PictureRecord> renderAll() {
  std::vector<pic::PictureRecord> records;
  for (const auto& scene : scenes()) records.push_back(scene.render());
  return records;
}

}  // namespace qx2::picgen
