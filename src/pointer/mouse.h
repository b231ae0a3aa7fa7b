// The mouse driver interface: the program's own pointer on the text screen, and the queue of
// button events that the driver's callback fills.
#pragma once

#include <cstdint>

namespace qx2 {

enum : std::uint16_t {
    EV_MOVED = 1,
    EV_LEFT_PRESSED = 2,
    EV_LEFT_RELEASED = 4,
    EV_RIGHT_PRESSED = 8,
    EV_RIGHT_RELEASED = 16,
    EV_MIDDLE_PRESSED = 32,
    EV_MIDDLE_RELEASED = 64,
};

struct MouseEvent {
    std::uint16_t events;
    std::uint16_t column;
    std::uint16_t row;
    std::uint8_t shiftState;
};

inline constexpr int kMouseQueueSize = 16;

struct MouseState {
    std::uint16_t present;
    std::uint16_t hideCount;
    std::uint16_t column, row;
    std::uint16_t head, tail;
    std::uint16_t busy;
    std::uint16_t drawn;
    std::uint16_t graphical;
    std::uint16_t exclusionArmed;
    std::uint16_t desqview;
    std::uint8_t savedAttribute;
    MouseEvent queue[kMouseQueueSize];
    std::uint16_t pixelX, pixelY;
    std::uint16_t pointerSegment;
    std::uint16_t maxX, maxY;
    std::uint16_t excludeLeft, excludeRight, excludeTop, excludeBottom;
    std::uint16_t columns, rows;
    std::uint16_t charHeight;
    std::uint16_t drawnColumn, drawnRow;
};

extern MouseState mouseState;

void mouseInit();
void mouseHide();
void mouseShow();
std::uint16_t mouseEventPending();
void mouseGetEvent(MouseEvent* destination);
void mousePeekEvent(MouseEvent* destination);
void mouseFlushEvents();
void mouseReset();
std::uint16_t mouseButtons();
void mouseExclude(int left, int top, int right, int bottom);
void mouseSetPosition(int column, int row);
void resetMouseState();

// The driver's notification: condition bits (EV_*), and the position in driver coordinates.
// Called from the driver's interrupt through the routine that mouseInit installs.
void mouseEventHandler(std::uint16_t events, std::uint16_t x, std::uint16_t y);

}  // namespace qx2
