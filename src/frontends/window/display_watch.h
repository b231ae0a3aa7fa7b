// Tells when the monitor picture may have changed, so that an idle screen costs no scan-out and
// no drawing: a copy of everything the scan-out reads, compared at each refresh.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/video_adapter.h"

namespace qx2 {

// Scan lines [first, first + count) of the picture, and of them the pixels
// [left, left + width).
struct LineBand {
    int first = 0;
    int count = 0;
    int left = 0;
    int width = 0;
    bool operator==(const LineBand&) const = default;
};

// What may differ in the picture since the last look.
struct DisplayChange {
    bool whole = false;            // anything at all (a new mode, colours, font, scrolling)
    std::vector<LineBand> bands;   // else just these lines: top to bottom, apart, not touching
    bool any() const { return whole || !bands.empty(); }
};

class DisplayWatch {
public:
    // What in the picture of refresh `frame` can differ from the one at the last call that found
    // a difference (the whole picture on the first call). Remembers the state it compared.
    DisplayChange update(const VideoAdapter& video, std::uint64_t frame);
    // True when the picture of refresh `frame` can differ from the one of the last call that
    // returned true (always true on the first call). Remembers the state it compared.
    bool changed(const VideoAdapter& video, std::uint64_t frame);
    // The same test without remembering anything.
    bool differs(const VideoAdapter& video, std::uint64_t frame) const;
    // Whether the picture changes by itself with time (a blinking cursor or blinking
    // characters), and if so the next refresh at which it does.
    static bool blinks(const VideoAdapter& video);
    static std::uint64_t nextBlinkFrame(std::uint64_t frame) { return (frame / 8 + 1) * 8; }
    // Forget the remembered state: the next call reports a change.
    void reset() { primed_ = false; }

private:
    struct Registers {
        std::array<std::uint8_t, 0x19> crtc{};
        std::array<std::uint8_t, 5> sequencer{};
        std::array<std::uint8_t, 0x15> attribute{};
        std::uint8_t attributeIndex = 0;
        std::array<std::array<std::uint8_t, 3>, 256> dac{};
        std::uint8_t pelMask = 0, miscOutput = 0, modeSelect = 0, colourSelect = 0;
        bool mode13h = false;
        std::uint16_t latchedStart = 0;
        std::uint8_t latchedPresetRow = 0, latchedPanning = 0;
        int blinkPhase = 0;
        bool operator==(const Registers&) const = default;
    };
    static Registers registersOf(const VideoAdapter& video, std::uint64_t frame);
    // Whether two states lay the picture out alike: all but the cursor and the blink timer.
    static bool sameLayout(Registers a, Registers b);
    DisplayChange compare(const VideoAdapter& video, const Registers& now) const;
    // For each scan line the pixels that may differ, [first, second); empty when none.
    using Spans = std::vector<std::pair<int, int>>;
    void textLines(const VideoAdapter& video, const Registers& now, Spans& lines) const;
    void mode13hLines(const VideoAdapter& video, Spans& lines) const;

    bool primed_ = false;
    Registers registers_;
    std::array<std::vector<std::uint8_t>, 4> planes_;
};

}  // namespace qx2
