// The display adapter: display memory (four planes on EGA/VGA), the CRT controller, sequencer,
// graphics controller, attribute controller, DAC, input status and the MDA/CGA mode-select
// register, with the refresh timing that the retrace bits follow. One object answers as a VGA,
// EGA, MCGA, CGA or MDA; registers an adapter does not have ignore writes and read as FFh.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/personality.h"

namespace qx2 {

struct VideoTiming {
    Nanoseconds frame;        // one refresh
    Nanoseconds line;         // one scan line
    int totalLines;
    int displayedLines;
    int retraceStartLine;     // vertical sync
    int retraceEndLine;       // first line after the sync
    double horizontalDisplayFraction;  // part of a line that is not blanked
};

// Registers as the monitor saw them at the last latch points: the start address and preset row
// scan are taken at the start of the vertical retrace, the pel panning at its end (EGA: both at
// the end).
struct LatchedDisplay {
    std::uint16_t startAddress = 0;
    std::uint8_t presetRowScan = 0;
    std::uint8_t pelPanning = 0;
};

class VideoAdapter {
public:
    static constexpr std::size_t kPlaneSize = 0x10000;

    explicit VideoAdapter(Adapter adapter);

    Adapter adapter() const { return adapter_; }
    bool egaClass() const { return adapter_ != Adapter::cga && adapter_ != Adapter::mda; }
    bool hasAttributeController() const { return egaClass() && adapter_ != Adapter::mcga; }
    bool hasDac() const;
    const VideoTiming& timing() const { return timing_; }

    // CPU access to A0000h-BFFFFh, following the graphics controller's memory map, the
    // sequencer's odd/even and chain-4 settings, the read map and the map mask.
    bool decodes(std::uint32_t linearAddress) const;
    std::uint8_t readMemory(std::uint32_t linearAddress) const;
    void writeMemory(std::uint32_t linearAddress, std::uint8_t value);

    // Port access; returns false for a port the adapter does not answer.
    bool handlesPort(std::uint16_t port) const;
    std::uint8_t readPort(std::uint16_t port, Nanoseconds now);
    void writePort(std::uint16_t port, std::uint8_t value, Nanoseconds now);

    // Brings the latched registers up to `now`; call before each register access and before a
    // picture is taken.
    void advanceTo(Nanoseconds now);
    // The next start or end of the vertical retrace after `now`.
    Nanoseconds nextRetraceEdge(Nanoseconds now) const;
    // The start of the next vertical retrace after `now`.
    Nanoseconds nextFrameStart(Nanoseconds now) const;
    std::uint64_t frameNumber(Nanoseconds now) const { return now / timing_.frame; }

    // Mode and font programming done by the video BIOS.
    void programTextMode(int mode, int charHeight, bool clearMemory);
    void programMode13h(bool clearMemory);
    void loadFont(const std::uint8_t* glyphs, int count, int firstCode, int height, int block);
    void setCharHeight(int height, int rows);
    void loadDefaultPalette(bool monochrome, bool mode13h);

    // Everything the scan-out reads.
    std::array<std::vector<std::uint8_t>, 4> planes;
    std::array<std::uint8_t, 0x19> crtc{};
    std::uint8_t crtcIndex = 0;
    std::array<std::uint8_t, 5> sequencer{};
    std::uint8_t sequencerIndex = 0;
    std::array<std::uint8_t, 9> graphics{};
    std::uint8_t graphicsIndex = 0;
    std::array<std::uint8_t, 0x15> attribute{};
    std::uint8_t attributeIndex = 0x20;  // bit 5: palette address source (display on)
    bool attributeFlipFlopData = false;
    std::array<std::array<std::uint8_t, 3>, 256> dac{};
    std::uint8_t dacWriteIndex = 0, dacReadIndex = 0;
    int dacWriteComponent = 0, dacReadComponent = 0;
    std::uint8_t dacState = 0;  // 3C7h read: 0 = write mode, 3 = read mode
    std::uint8_t pelMask = 0xFF;
    std::uint8_t miscOutput = 0x67;
    std::uint8_t modeSelect = 0x29;  // MDA/CGA 3x8h
    std::uint8_t colourSelect = 0x30;  // CGA 3D9h
    bool mode13h = false;         // the BIOS's graphics mode is on
    LatchedDisplay latched;

    std::uint16_t startAddress() const {
        return static_cast<std::uint16_t>((crtc[0x0C] << 8) | crtc[0x0D]);
    }
    std::uint16_t crtcBase() const { return (miscOutput & 1) ? 0x3D4 : 0x3B4; }

private:
    std::uint8_t readStatus(Nanoseconds now) const;
    bool answersColourPorts() const;
    bool answersMonoPorts() const;

    Adapter adapter_;
    VideoTiming timing_;
    Nanoseconds latchedUpTo_ = 0;
    std::vector<std::uint8_t> mcgaGraphics_;  // MCGA: the 64 KB at A0000h
};

}  // namespace qx2
