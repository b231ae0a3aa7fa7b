// The hardware-scrolling effects that bring the main screen back when an article is left.
#pragma once

#include <cstdint>

namespace qx2 {

void exitTransition();
void slideSideways();
void slideDown();
void setLogicalScreen(std::uint8_t columns, std::uint8_t rows);
void resetDisplayOrigin();

}  // namespace qx2
