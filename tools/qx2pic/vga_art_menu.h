// The VGA Art pull-down of the issue built into qx2: which picture each item shows.
#pragma once

#include <string>
#include <vector>

namespace qx2::pic {

// The item titles in menu order (item n shows picture n of the picture file), as the menu
// shows them, in UTF-8 and without the leading blank.
std::vector<std::string> vgaArtMenuItems();

}  // namespace qx2::pic
