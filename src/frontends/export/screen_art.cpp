#include "frontends/export/screen_art.h"

#include <memory>
#include <stdexcept>

#include "console/palette.h"
#include "platform/machine.h"

namespace qx2 {

Picture renderScreenImage(const std::vector<std::uint8_t>& image) {
    constexpr std::size_t kImageBytes = 80 * 25 * 2;
    if (image.size() != kImageBytes) throw std::invalid_argument("a screen image is 4000 bytes");
    Machine machine(Personality{}, std::make_unique<VirtualClock>());
    Regs r;
    r.ax = 0x0003;  // text mode 3, with the 8x16 ROM font
    machine.interrupt(0x10, r);
    r = Regs{};
    r.ax = 0x1003;  // attribute bit 7: bright background
    r.bx = 0x0000;
    machine.interrupt(0x10, r);
    r = Regs{};
    r.ax = 0x0100;  // no cursor
    r.cx = 0x2000;
    machine.interrupt(0x10, r);
    for (int colour = 0; colour < 16; ++colour) {
        machine.outPort(0x3C8, dacIndexTable[colour]);
        for (int c = 0; c < 3; ++c) machine.outPort(0x3C9, textPalette[3 * colour + c]);
    }
    for (std::size_t i = 0; i < kImageBytes; ++i) {
        machine.writeByte(0xB8000u + static_cast<std::uint32_t>(i), image[i]);
    }
    // Let a refresh pass so that what the registers now say is what the monitor shows.
    machine.idleUntil(machine.now() + 20'000'000);
    VideoAdapter& video = machine.video();
    video.advanceTo(machine.now());
    return scanOut(video, false, video.frameNumber(machine.now()));
}

}  // namespace qx2
