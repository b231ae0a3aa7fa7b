/*
 * Finds out which display adapter is present and records it in the shared screenState, which the
 * drawing code reads for its video segment and size. Detection asks the video BIOS from the newest
 * services down, and falls back to probing the CRT controller's ports when no EGA BIOS answers.
 * disableBlink picks its method from the recorded adapter, so detectDisplay has to run first.
 */
#include "console/screen_state.h"

#include "platform/bios_data.h"
#include "platform/platform.h"

namespace qx2 {

ScreenState screenState{};

namespace {

Regs videoCall(std::uint16_t ax, std::uint16_t bx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    platform::interrupt(0x10, r);
    return r;
}

// Without an EGA BIOS: a colour CRT controller keeps what is written to its cursor-location
// register; without one the port reads back unchanged.
bool colourCrtcPresent() {
    platform::outPort(0x3D4, 0x0F);
    const std::uint8_t first = platform::inPort(0x3D5);
    // Subtracting one always gives a different byte, even from 0, which wraps to FFh; the old
    // value goes back once the probe succeeds.
    platform::outPort(0x3D5, static_cast<std::uint8_t>(first - 1));
    platform::busyWait(10);
    const std::uint8_t second = platform::inPort(0x3D5);
    if (second == first) return false;
    platform::outPort(0x3D5, first);
    return true;
}

}  // namespace

void detectDisplay() {
    Regs r = videoCall(0x0F00);
    screenState.columns = r.ah();
    screenState.mode = r.al();

    r = videoCall(0x1200, 0x0010);
    // An EGA or later BIOS replaces BL with its memory size; 10h coming back unchanged means the
    // service does not exist.
    if (r.bl() != 0x10) {
        r = videoCall(0x1A00);
        if (r.al() != 0x1A) {
            screenState.adapter = EGA;
        } else if (r.bl() == 0x04 || r.bl() == 0x05) {
            screenState.adapter = EGA;
        } else if (r.bl() > 0x09) {
            screenState.adapter = MCGA;
        } else {
            screenState.adapter = VGA;
        }
        r = videoCall(0x1130);
        screenState.lastRow = r.dl();
        // Asked again because the calls in between have overwritten the first answer in r.
        r = videoCall(0x1200, 0x0010);
        if (r.bh() == 1) {
            screenState.videoSegment = 0xB000;
            screenState.colour = 0;
        } else {
            screenState.videoSegment = 0xB800;
            screenState.colour = 1;
        }
    } else {
        screenState.lastRow = 24;
        if (colourCrtcPresent()) {
            screenState.adapter = CGA;
            screenState.colour = 1;
            screenState.videoSegment = 0xB800;
        } else {
            screenState.adapter = MDA;
            screenState.colour = 0;
            screenState.videoSegment = 0xB000;
        }
    }
    screenState.screen = FarPtr{0, screenState.videoSegment};

    r = videoCall(0x0300);
    screenState.cursorShape = r.cx;
}

void disableBlink() {
    // Relies on the order of AdapterClass: MDA and CGA come below EGA and lack this BIOS service.
    if (screenState.adapter >= EGA) {
        videoCall(0x1003, 0x0000);
        return;
    }
    const std::uint16_t port =
        static_cast<std::uint16_t>(platform::peekWord(bda::kSegment, bda::kCrtcPort) + 4);
    // Clearing bit 5 turns blinking off, so attribute bit 7 selects a bright background. The value
    // starts from the BIOS's saved copy, which is then updated to match the port.
    const auto value =
        static_cast<std::uint8_t>(platform::peekByte(bda::kSegment, bda::kModeSelect) & 0xDF);
    platform::outPort(port, value);
    platform::pokeByte(bda::kSegment, bda::kModeSelect, value);
}

void resetScreenState() { screenState = ScreenState{}; }

}  // namespace qx2
