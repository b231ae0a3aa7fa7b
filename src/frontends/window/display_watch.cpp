#include <cstdio>
#include "frontends/window/display_watch.h"

#include <algorithm>

namespace qx2 {

DisplayWatch::Registers DisplayWatch::registersOf(const VideoAdapter& video, std::uint64_t frame) {
    Registers r;
    r.crtc = video.crtc;
    r.sequencer = video.sequencer;
    r.attribute = video.attribute;
    r.attributeIndex = video.attributeIndex & 0x20;  // only the display-on bit shows
    r.dac = video.dac;
    r.pelMask = video.pelMask;
    r.miscOutput = video.miscOutput;
    r.modeSelect = video.modeSelect;
    r.colourSelect = video.colourSelect;
    r.mode13h = video.mode13h;
    r.latchedStart = video.latched.startAddress;
    r.latchedPresetRow = video.latched.presetRowScan;
    r.latchedPanning = video.latched.pelPanning;
    // The cursor blinks every 8 refreshes and blinking characters every 16; either can only
    // show in a text mode with the cursor or blinking switched on.
    const bool cursorOn = (video.crtc[0x0A] & 0x20) == 0;
    const bool blinking = (video.attribute[0x10] & 0x08) != 0 || (video.modeSelect & 0x20) != 0;
    r.blinkPhase = !video.mode13h && (cursorOn || blinking) ? static_cast<int>((frame / 8) % 4) : -1;
    return r;
}

bool DisplayWatch::changed(const VideoAdapter& video, std::uint64_t frame) {
    Registers now = registersOf(video, frame);
    bool same = primed_ && now == registers_;
    for (std::size_t p = 0; same && p < planes_.size(); ++p) {
        same = planes_[p] == video.planes[p];
    }
    if (same) return false;
    {
        static int n = 0;
        if (primed_ && n++ < 400) {
            int diffPlane = -1; std::size_t off = 0;
            for (std::size_t p = 0; p < 4 && diffPlane < 0; ++p) for (std::size_t i = 0; i < 65536; ++i) if (planes_[p][i] != video.planes[p][i]) { diffPlane = (int)p; off = i; break; }
            fprintf(stderr, "frame %llu regs %d crtc %d attr %d dac %d latch %d blink %d plane %d off %zx\n", (unsigned long long)frame, !(now == registers_), now.crtc != registers_.crtc, now.attribute != registers_.attribute, now.dac != registers_.dac, now.latchedStart != registers_.latchedStart || now.latchedPanning != registers_.latchedPanning || now.latchedPresetRow != registers_.latchedPresetRow, now.blinkPhase != registers_.blinkPhase, diffPlane, off);
        }
    }
    registers_ = now;
    for (std::size_t p = 0; p < planes_.size(); ++p) planes_[p] = video.planes[p];
    primed_ = true;
    return true;
}

}  // namespace qx2
