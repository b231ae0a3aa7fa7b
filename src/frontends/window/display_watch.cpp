/*
 * Compares the adapter's registers and planes with copies kept from the last refresh that
 * differed, and turns the difference into the pixels to draw again. update() first asks differs(),
 * a plain equality test, and only on a difference runs compare(). That either declares the whole
 * picture changed or has mode13hLines() or textLines() fill one pixel span per scan line, which it
 * joins into bands. The copies are overwritten only after compare() has read them, since the span
 * methods need old and new side by side.
 */
#include "frontends/window/display_watch.h"

#include <algorithm>

#include "platform/scanout.h"

namespace qx2 {

// The blink phase runs from 0 to 3: frame 20 gives 20 / 8 = 2, with bit 0 for the cursor and bit 1
// for the characters. It stays -1 when nothing can blink, so that a rising frame number alone
// makes no difference.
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
    // Both registers count here, whichever the adapter uses: a needless yes costs only a
    // comparison, as textLines() then picks the one that applies.
    const bool blinking = (video.attribute[0x10] & 0x08) != 0 || (video.modeSelect & 0x20) != 0;
    return !video.mode13h && (cursorOn || blinking);
}

bool DisplayWatch::differs(const VideoAdapter& video, std::uint64_t frame) const {
    // The registers are compared first because they are far smaller than the planes.
    if (!primed_ || !(registersOf(video, frame) == registers_)) return true;
    for (std::size_t p = 0; p < planes_.size(); ++p) {
        if (planes_[p] != video.planes[p]) return true;
    }
    return false;
}

bool DisplayWatch::changed(const VideoAdapter& video, std::uint64_t frame) {
    return update(video, frame).any();
}

DisplayChange DisplayWatch::update(const VideoAdapter& video, std::uint64_t frame) {
    if (!differs(video, frame)) return {};
    const Registers now = registersOf(video, frame);
    DisplayChange change = compare(video, now);
    registers_ = now;
    for (std::size_t p = 0; p < planes_.size(); ++p) {
        if (planes_[p] != video.planes[p]) planes_[p] = video.planes[p];
    }
    primed_ = true;
    return change;
}

// Takes copies so that it can blank the cursor's shape, its location and the blink phase in both.
// Whatever still differs can alter any part of the picture, while a cursor moving from 100 to 101
// passes as the same layout and is left to textLines().
bool DisplayWatch::sameLayout(Registers a, Registers b) {
    for (Registers* r : {&a, &b}) {
        for (int cursorRegister : {0x0A, 0x0B, 0x0E, 0x0F}) r->crtc[static_cast<std::size_t>(cursorRegister)] = 0;
        r->blinkPhase = 0;
    }
    return a == b;
}

DisplayChange DisplayWatch::compare(const VideoAdapter& video, const Registers& now) const {
    DisplayChange change;
    // Outside mode 13h plane 2 holds the character shapes, and one changed byte there can show in
    // many cells. In mode 13h it holds pixels like the others and is compared line by line.
    if (!primed_ || !sameLayout(registers_, now) || (!video.mode13h && planes_[2] != video.planes[2])) {
        change.whole = true;
        return change;
    }
    Spans lines;
    if (video.mode13h) {
        mode13hLines(video, lines);
    } else {
        textLines(video, now, lines);
    }
    for (int y = 0; y < static_cast<int>(lines.size()); ++y) {
        const auto [left, right] = lines[static_cast<std::size_t>(y)];
        if (left >= right) continue;
        if (!change.bands.empty() && change.bands.back().first + change.bands.back().count == y) {
            LineBand& band = change.bands.back();
            ++band.count;
            const int end = std::max(band.left + band.width, right);
            band.left = std::min(band.left, left);
            band.width = end - band.left;
        } else {
            change.bands.push_back({y, 1, left, right - left});
        }
    }
    return change;
}

void DisplayWatch::mode13hLines(const VideoAdapter& video, Spans& lines) const {
    // Pixel i of the frame buffer is byte i of plane i & 3.
    lines.assign(200, {0, 0});
    for (std::size_t y = 0; y < 200; ++y) {
        // Starting from an inverted span makes an unchanged line fail the test below; changes at
        // pixels 3 and 7 give [3, 8).
        int left = 320, right = 0;
        for (int x = 0; x < 320; ++x) {
            const std::size_t i = y * 320 + static_cast<std::size_t>(x);
            if (planes_[i & 3][i] != video.planes[i & 3][i]) {
                left = std::min(left, x);
                right = x + 1;
            }
        }
        if (left < right) lines[y] = {left, right};
    }
}

void DisplayWatch::textLines(const VideoAdapter& video, const Registers& now,
                             Spans& lines) const {
    const TextGeometry geometry = textGeometry(video);
    const TextOrigin origin = textOrigin(video);
    lines.assign(static_cast<std::size_t>(geometry.lines), {0, 0});
    const int width = geometry.columns * geometry.cellWidth;
    const int pixelShift = origin.pixelShift;

    struct Cursor {
        bool visible;
        int location, start, end;
        bool operator==(const Cursor&) const = default;
    };
    auto cursorOf = [](const Registers& r) {
        // Even phases show the cursor; the -1 of a screen without blinking counts as no cursor.
        const bool on = r.blinkPhase >= 0 && (r.blinkPhase & 1) == 0 && !(r.crtc[0x0A] & 0x20);
        return Cursor{on, (r.crtc[0x0E] << 8) | r.crtc[0x0F], r.crtc[0x0A] & 0x1F, r.crtc[0x0B] & 0x1F};
    };
    const Cursor before = cursorOf(registers_);
    const Cursor after = cursorOf(now);
    const bool cursorMoved = !(before == after);
    const bool blinking = video.hasAttributeController() ? (video.attribute[0x10] & 0x08) != 0
                                                         : (video.modeSelect & 0x20) != 0;
    const bool charactersBlinked =
        blinking && ((registers_.blinkPhase >> 1) & 1) != ((now.blinkPhase >> 1) & 1);

    // Each character row of the picture, with the two character columns panning can bring in.
    const int rows = (geometry.lines + origin.presetRow + geometry.charHeight - 1) / geometry.charHeight;
    // The row count is rounded up to take in a row cut off at the bottom: 400 lines, a preset row
    // of 4 and 16-line characters give 419 / 16 = 26 rows.
    for (int row = 0; row < rows; ++row) {
        const int rowAddress = origin.start + row * geometry.pitch + origin.bytePan;
        int left = width, right = 0;
        for (int column = 0; column < geometry.columns + 2; ++column) {
            // Addresses count cells and wrap at 64K, then double into byte offsets that wrap
            // again: cell 0x8001 has its character at 2 and its attribute at 3. The cursor's
            // location is compared with the undoubled address.
            const int address = (rowAddress + column) & 0xFFFF;
            const std::size_t character = (static_cast<std::size_t>(address) * 2) & 0xFFFF;
            const std::size_t attribute = (character + 1) & 0xFFFF;
            // The cursor's old cell is dirty as well as its new one, so that the old cursor is
            // wiped.
            const bool dirty = planes_[0][character] != video.planes[0][character] ||
                               planes_[1][attribute] != video.planes[1][attribute] ||
                               (charactersBlinked && (video.planes[1][attribute] & 0x80)) ||
                               (cursorMoved && ((before.visible && address == before.location) ||
                                                (after.visible && address == after.location)));
            if (!dirty) continue;
            // The cell's dots as panning places them in the picture.
            const int x = column * geometry.cellWidth - pixelShift;
            // With 9-dot cells and a shift of 3, column 0 starts at -3 and is clipped to [0, 6).
            left = std::min(left, std::max(x, 0));
            right = std::max(right, std::min(x + geometry.cellWidth, width));
        }
        if (left >= right) continue;
        const int first = std::max(row * geometry.charHeight - origin.presetRow, 0);
        const int last = std::min((row + 1) * geometry.charHeight - origin.presetRow, geometry.lines);
        for (int y = first; y < last; ++y) lines[static_cast<std::size_t>(y)] = {left, right};
    }
}

}  // namespace qx2
