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
    registers_ = now;
    for (std::size_t p = 0; p < planes_.size(); ++p) planes_[p] = video.planes[p];
    primed_ = true;
    return true;
}

}  // namespace qx2
