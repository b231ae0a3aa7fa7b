#include "frontends/window/display_watch.h"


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
    // The cursor blinks every 8 refreshes and blinking characters every 16.
    r.blinkPhase = blinks(video) ? static_cast<int>((frame / 8) % 4) : -1;
    return r;
}

bool DisplayWatch::blinks(const VideoAdapter& video) {
    // Either can only show in a text mode with the cursor or blinking switched on.
    const bool cursorOn = (video.crtc[0x0A] & 0x20) == 0;
    const bool blinking = (video.attribute[0x10] & 0x08) != 0 || (video.modeSelect & 0x20) != 0;
    return !video.mode13h && (cursorOn || blinking);
}

bool DisplayWatch::differs(const VideoAdapter& video, std::uint64_t frame) const {
    if (!primed_ || !(registersOf(video, frame) == registers_)) return true;
    for (std::size_t p = 0; p < planes_.size(); ++p) {
        if (planes_[p] != video.planes[p]) return true;
    }
    return false;
}

bool DisplayWatch::changed(const VideoAdapter& video, std::uint64_t frame) {
    if (!differs(video, frame)) return false;
    registers_ = registersOf(video, frame);
    for (std::size_t p = 0; p < planes_.size(); ++p) planes_[p] = video.planes[p];
    primed_ = true;
    return true;
}

}  // namespace qx2
