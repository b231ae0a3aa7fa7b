// The mouse driver interface: our own pointer on the text screen (an inverted cell, or the arrow
// of arrow_pointer.cpp), and the queue of button events that the driver's callback fills.
#include "pointer/mouse.h"

#include "platform/platform.h"
#include "pointer/arrow_pointer.h"

namespace qx2 {

// The driver's callback delivers each movement or button change to mouseEventHandler, which
// updates the position in mouseState, redraws the pointer and queues button events for the main
// program to fetch. Callback and main program share mouseState without a lock. Instead, a nonzero
// busy keeps the handler away from position and pointer while the main program changes them,
// though button events are still queued. hideCount nests hides and shows, and the pointer is drawn
// only when it is zero. mouseInit has to come first, because most other calls return at once while
// present is zero.
MouseState mouseState{};

namespace {

constexpr std::uint8_t kMouseVector = 0x33;
constexpr std::uint16_t kBiosData = 0x0040;
constexpr std::uint16_t kShiftStateByte = 0x0017;
constexpr std::uint16_t kVideoModeByte = 0x0049;
constexpr std::uint16_t kColumnsByte = 0x004A;
constexpr std::uint16_t kRowsByte = 0x0084;
constexpr std::uint16_t kCharHeightByte = 0x0085;
// The sum of the seven EV_* bits, 1 + 2 + ... + 64 = 127, so the driver reports movement as well
// as presses and releases.
constexpr std::uint16_t kAllConditions = 0x7F;
constexpr std::uint8_t kGraphicsMode640x200 = 6;

// Only AX comes back; calls that need BX or pass ES build their own Regs.
std::uint16_t callDriver(std::uint16_t function, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = function;
    r.cx = cx;
    r.dx = dx;
    platform::interrupt(kMouseVector, r);
    return r.ax;
}

std::uint8_t shiftState() { return platform::peekByte(kBiosData, kShiftStateByte); }

// The mask wraps the index because the queue size is a power of two: 15 + 1 = 16, and 16 & 15 = 0.
std::uint16_t nextIndex(std::uint16_t index) {
    return static_cast<std::uint16_t>((index + 1) & (kMouseQueueSize - 1));
}

// A text cell is a character byte followed by its attribute, hence the + 1: row 2, column 5 on 80
// columns gives (160 + 5) * 2 + 1 = 331.
std::uint16_t attributeOffset(std::uint16_t row, std::uint16_t column) {
    return static_cast<std::uint16_t>((row * mouseState.columns + column) * 2 + 1);
}

bool insideExclusion() {
    const MouseState& m = mouseState;
    return m.excludeLeft <= m.column && m.column <= m.excludeRight && m.excludeTop <= m.row &&
           m.row <= m.excludeBottom;
}

// Puts the pointer on the screen at the current cell and remembers where it went.
void putPointerOn() {
    MouseState& m = mouseState;
    if (m.graphical) {
        drawPointer();
    } else {
        const std::uint16_t offset = attributeOffset(m.row, m.column);
        const std::uint8_t attribute = platform::peekByte(m.pointerSegment, offset);
        m.savedAttribute = attribute;
        // Bit 3 is cleared so that a bright foreground does not end up in bit 7, the blink or
        // bright background bit. For example, 1Fh becomes 17h and, with its halves swapped, 71h.
        const auto masked = static_cast<std::uint8_t>(attribute & 0xF7);
        platform::pokeByte(m.pointerSegment, offset,
                           static_cast<std::uint8_t>((masked << 4) | (masked >> 4)));
    }
    // Kept apart from column and row, because the handler stores the new position before it takes
    // the old image off.
    m.drawnColumn = m.column;
    m.drawnRow = m.row;
    m.drawn = 1;
}

// Takes the pointer image off the screen, if there is one.
void takePointerOff() {
    MouseState& m = mouseState;
    if (!m.drawn) return;
    if (m.graphical) {
        pointerCells(CELLS_RESTORE);
    } else {
        platform::pokeByte(m.pointerSegment, attributeOffset(m.drawnRow, m.drawnColumn),
                           m.savedAttribute);
    }
    m.drawn = 0;
}

// Button events keep the cell held in mouseState; while busy is nonzero that is the earlier cell,
// not the one just reported. One slot stays free to tell a full queue from an empty one, so 16
// slots hold 15 events.
void queueEvent(std::uint16_t events) {
    MouseState& m = mouseState;
    const std::uint16_t next = nextIndex(m.head);
    if (next == m.tail) return;  // full: the event is lost
    MouseEvent& slot = m.queue[m.head];
    slot.events = static_cast<std::uint16_t>(events & ~EV_MOVED);
    slot.column = m.column;
    slot.row = m.row;
    slot.shiftState = shiftState();
    // Advanced last, so the slot is complete before it counts as queued.
    m.head = next;
}

// Without a mouse the destination is left untouched. With an empty queue it gets events = 0 plus
// the current cell and shift state. A null destination with remove set just drops the oldest
// event.
void copyOldestEvent(MouseEvent* destination, bool remove) {
    MouseState& m = mouseState;
    if (!m.present) return;
    if (m.head != m.tail) {
        if (destination) *destination = m.queue[m.tail];
        if (remove) m.tail = nextIndex(m.tail);
    } else if (destination) {
        destination->events = 0;
        destination->column = m.column;
        destination->row = m.row;
        destination->shiftState = shiftState();
    }
}

// The far routine handed to the driver: AX = condition bits, CX = x, DX = y.
void driverCallback(Regs& regs) { mouseEventHandler(regs.ax, regs.cx, regs.dx); }

}  // namespace

void mouseEventHandler(std::uint16_t events, std::uint16_t x, std::uint16_t y) {
    MouseState& m = mouseState;
    if (m.busy == 0) {
        m.pixelX = x;
        m.pixelY = y;
        m.column = static_cast<std::uint16_t>(x >> 3);
        // With 16-line cells y = 100 gives row 6; a height of zero must not reach the division.
        m.row = static_cast<std::uint16_t>(m.charHeight ? y / m.charHeight : 0);
        if (events & EV_MOVED) {
            takePointerOff();
            if (m.hideCount == 0 && m.exclusionArmed == 1 && insideExclusion()) {
                // Entering the rectangle turns the armed exclusion into an ordinary hide, which
                // the next mouseShow undoes by counting down.
                ++m.hideCount;
                m.exclusionArmed = 0;
            }
            if (m.hideCount == 0) putPointerOn();
        }
    }
    if (events & ~EV_MOVED) queueEvent(events);
}

void mouseInit() {
    MouseState& m = mouseState;
    // The driver calls driverCallback, which finds mouseState directly: the program's data is
    // reachable from the driver's context without a data-segment reload.
    m.present = callDriver(0x0000);
    if (m.present == 0) return;
    // Held until the end, so that a callback arriving once the handler is installed cannot draw
    // with half-set state.
    ++m.busy;

    Regs video;
    video.ax = 0x0F00;
    platform::interrupt(0x10, video);
    m.pointerSegment = video.al() == 7 ? 0xB000 : 0xB800;

    // The BIOS stores the last row's number here, 24 for 25 rows. Zero means the field is not
    // filled in, and fixed dimensions are used.
    const std::uint8_t lastRow = platform::peekByte(kBiosData, kRowsByte);
    if (lastRow == 0) {
        m.rows = 25;
        m.columns = 80;
        m.charHeight = 8;
    } else {
        m.rows = static_cast<std::uint16_t>(lastRow + 1);
        m.columns = platform::peekByte(kBiosData, kColumnsByte);
        m.charHeight = platform::peekByte(kBiosData, kCharHeightByte);
    }

    Regs dv;
    dv.ax = 0x2B01;
    dv.cx = 0x4445;  // 'DE'
    dv.dx = 0x5351;  // 'SQ'
    // DOS function 2Bh sets the date and rejects these values with AL = FFh; any other answer
    // means DESQview took the call.
    platform::interrupt(0x21, dv);
    if (dv.al() != 0xFF) m.desqview = 1;

    // The arrow's work rows hold three cell rows of 8 to 24 scan lines; other fonts get the
    // attribute pointer.
    const bool arrowFits = m.charHeight >= 8 && m.charHeight <= 24;
    m.graphical = (graphicalPointerAvailable() && m.pointerSegment != 0xB000 && m.desqview == 0 &&
                   arrowFits)
                      ? 1
                      : 0;
    if (m.graphical) {
        // Reset once more while the BIOS claims a graphics mode: the driver then reports single
        // pixels instead of whole 8x8 cells, which the arrow's sub-cell offset needs.
        const std::uint8_t mode = platform::peekByte(kBiosData, kVideoModeByte);
        platform::pokeByte(kBiosData, kVideoModeByte, kGraphicsMode640x200);
        callDriver(0x0000);
        platform::pokeByte(kBiosData, kVideoModeByte, mode);
    }

    m.maxX = static_cast<std::uint16_t>(m.columns * 8 - 1);
    m.maxY = static_cast<std::uint16_t>(m.charHeight * m.rows - 1);
    // The ranges, and the handler below, are set after the last driver reset, because a reset
    // discards both. An 80x25 screen with 16-line cells gives 0-639 and 0-399.
    callDriver(0x0007, 0, m.maxX);
    callDriver(0x0008, 0, m.maxY);

    const FarPtr handler = platform::codeAddress(driverCallback);
    Regs install;
    install.ax = 0x000C;
    install.cx = kAllConditions;
    install.dx = handler.offset;
    install.es = handler.segment;
    platform::interrupt(kMouseVector, install);

    m.pixelX = 0;
    m.pixelY = 0;
    m.column = 0;
    m.row = 0;
    callDriver(0x0004, 0, 0);
    // On fresh state hideCount is already 0, so nothing is drawn until the first movement. After a
    // mouseReset it undoes that call's hide.
    mouseShow();
    --m.busy;
}

// Hides nest: each one raises hideCount even if no image is on the screen, and needs its own
// mouseShow.
void mouseHide() {
    MouseState& m = mouseState;
    if (!m.present) return;
    ++m.busy;
    ++m.hideCount;
    takePointerOff();
    --m.busy;
}

void mouseShow() {
    MouseState& m = mouseState;
    if (!m.present) return;
    ++m.busy;
    if (m.exclusionArmed == 1) {
        m.exclusionArmed = 0;  // the pointer never entered the rectangle: nothing to undo
    } else if (m.hideCount != 0) {
        // Two hides need two shows: 2 becomes 1 and the pointer stays off, then 0 draws it. At
        // zero the count is left alone, so it cannot wrap.
        --m.hideCount;
        if (m.hideCount == 0) putPointerOn();
    }
    --m.busy;
}

std::uint16_t mouseEventPending() { return mouseState.head != mouseState.tail ? 1 : 0; }

void mouseGetEvent(MouseEvent* destination) { copyOldestEvent(destination, true); }

void mousePeekEvent(MouseEvent* destination) { copyOldestEvent(destination, false); }

void mouseFlushEvents() { mouseState.head = mouseState.tail; }

// The image is removed while the saved cell contents still apply, then the driver reset detaches
// the callback. hideCount stays raised for a later mouseShow.
void mouseReset() {
    if (!mouseState.present) return;
    mouseHide();
    callDriver(0x0000);
}

// Function 03h returns the buttons held now in BX: bit 0 left, bit 1 right, bit 2 middle.
std::uint16_t mouseButtons() {
    if (!mouseState.present) return 0;
    Regs r;
    r.ax = 0x0003;
    platform::interrupt(kMouseVector, r);
    return r.bx;
}

void mouseExclude(int left, int top, int right, int bottom) {
    MouseState& m = mouseState;
    if (!m.present) return;
    ++m.busy;
    if (m.hideCount == 0) {
        m.exclusionArmed = 1;
        // The arrow reaches up to two cells right of and below its tip, so the rectangle starts
        // two cells earlier: left = 10 becomes 8. Values below zero are clamped before the
        // unsigned cast, so 1 becomes 0.
        m.excludeLeft = static_cast<std::uint16_t>(left - 2 < 0 ? 0 : left - 2);
        m.excludeTop = static_cast<std::uint16_t>(top - 2 < 0 ? 0 : top - 2);
        m.excludeRight = static_cast<std::uint16_t>(right + 2);
        m.excludeBottom = static_cast<std::uint16_t>(bottom + 2);
        if (insideExclusion()) {
            // Already inside: hide now and disarm, so that mouseShow counts the hide down instead
            // of merely disarming.
            m.exclusionArmed = 0;
            mouseHide();
        }
    }
    --m.busy;
}

void mouseSetPosition(int column, int row) {
    MouseState& m = mouseState;
    if (!m.present) return;
    ++m.busy;
    mouseHide();
    m.column = static_cast<std::uint16_t>(column);
    m.row = static_cast<std::uint16_t>(row);
    m.pixelX = static_cast<std::uint16_t>(m.column * 8);
    m.pixelY = static_cast<std::uint16_t>(m.row * m.charHeight);
    // The driver takes pixels, not cells: column 10 is x = 80, and row 5 with 16-line cells is y =
    // 80.
    callDriver(0x0004, m.pixelX, m.pixelY);
    mouseShow();
    --m.busy;
}

void resetMouseState() {
    mouseState = MouseState{};
    resetArrowPointer();
}

}  // namespace qx2
