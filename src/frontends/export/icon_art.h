// The reader's icon: the lantern of the main screen, as a VGA shows it, corrected to
// square pixels, on a transparent square.
#pragma once

#include "frontends/common/icon_image.h"

namespace qx2 {

// The icon `size` pixels square (16 to 512).
IconImage lanternIcon(int size);

}  // namespace qx2
