// The display adapter: display memory (four planes on EGA/VGA), the CRT controller, sequencer,
// graphics controller, attribute controller, DAC, input status and the MDA/CGA mode-select
// register, with the refresh timing that the retrace bits follow. One object answers as a VGA,
// EGA, MCGA, CGA or MDA; registers an adapter does not have ignore writes and read as FFh.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/adapter.h"

namespace qx2 {

// memcpy, with a short copy (a glyph) done inline as two overlapping halves.
inline void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count >= 16 && count <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8 && count < 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else {
        std::memcpy(to, from, count);
    }
}

struct VideoTiming {
    Nanoseconds frame;        // one refresh
    Nanoseconds line;         // one scan line
    int totalLines;
    int displayedLines;
    int retraceStartLine;     // vertical sync
    int retraceEndLine;       // first line after the sync
    double horizontalDisplayFraction;  // part of a line that is not blanked

    // When the monitor looks at refresh `number`: at the first line after its vertical sync, once
    // the start address, preset row scan and panning for it have all been latched.
    Nanoseconds refreshAt(std::uint64_t number) const {
        return number * frame + static_cast<Nanoseconds>(retraceEndLine) * line;
    }
    // The number of the first refresh the monitor looks at after `now`.
    std::uint64_t refreshAfter(Nanoseconds now) const {
        const std::uint64_t number = now / frame;
        return refreshAt(number) <= now ? number + 1 : number;
    }
};

// Registers as the monitor saw them at the last latch points: the start address and preset row
// scan are taken at the start of the vertical retrace, the pel panning at its end (EGA: both at
// the end).
struct LatchedDisplay {
    std::uint16_t startAddress = 0;
    std::uint8_t presetRowScan = 0;  // CRTC 08h
    std::uint8_t pelPanning = 0;     // attribute controller 13h

    int presetRow() const { return presetRowScan & 0x1F; }
    int bytePanning() const { return (presetRowScan >> 5) & 3; }
    int pelPan() const { return pelPanning & 0x0F; }
    bool operator==(const LatchedDisplay&) const = default;
};

class VideoAdapter {
public:
    static constexpr std::size_t kPlaneSize = 0x10000;

    explicit VideoAdapter(Adapter adapter);

    Adapter adapter() const { return adapter_; }
    // What this adapter has (see adapter.h).
    bool egaClass() const { return isEgaClass(adapter_); }
    bool hasAttributeController() const { return qx2::hasAttributeController(adapter_); }
    bool hasDac() const { return qx2::hasDac(adapter_); }
    const VideoTiming& timing() const { return timing_; }

    // CPU access to A0000h-BFFFFh, following the graphics controller's memory map, the
    // sequencer's odd/even and chain-4 settings, the read map and the map mask.
    bool decodes(std::uint32_t linearAddress) const;
    std::uint8_t readMemory(std::uint32_t linearAddress) const {
        const std::uint32_t o = linearAddress - directReads_.first;
        if (o < directReads_.span) {
            const std::uint32_t offset = o & directReads_.offsetMask;
            return planes[directReads_.plane(offset)][offset];
        }
        return readRouted(linearAddress);
    }
    void writeMemory(std::uint32_t linearAddress, std::uint8_t value) {
        const std::uint32_t o = linearAddress - directWrites_.first;
        if (o < directWrites_.span) {
            ++writeGeneration_;
            const std::uint32_t offset = o & directWrites_.offsetMask;
            store(directWrites_.plane(offset), offset, value);
            return;
        }
        writeRouted(linearAddress, value);
    }
    // `count` bytes at consecutive addresses from `linearAddress`, as that many readMemory or
    // writeMemory calls in order would read or leave them.
    void readBlock(std::uint32_t linearAddress, std::uint8_t* bytes, std::size_t count) const {
        // Most blocks (a glyph, a row) lie inside one plane's direct route without wrapping.
        const std::uint32_t o = linearAddress - directReads_.first;
        const std::uint32_t offset = o & directReads_.offsetMask;
        if (o < directReads_.span && count <= directReads_.span - o &&
            count <= std::size_t{directReads_.offsetMask} + 1 - offset &&
            directReads_.planeBits == 0) {
            copyBytes(bytes, planes[directReads_.fixedPlane].data() + offset, count);
            return;
        }
        readBlockInPieces(linearAddress, bytes, count);
    }
    void writeBlock(std::uint32_t linearAddress, const std::uint8_t* bytes, std::size_t count) {
        // Most blocks (a row of cells, a glyph) lie inside one direct route without wrapping.
        const std::uint32_t o = linearAddress - directWrites_.first;
        const std::uint32_t offset = o & directWrites_.offsetMask;
        if (o < directWrites_.span && count <= directWrites_.span - o &&
            count <= std::size_t{directWrites_.offsetMask} + 1 - offset) {
            ++writeGeneration_;
            writeDirect(offset, bytes, count);
            return;
        }
        writeBlockInPieces(linearAddress, bytes, count);
    }
    // Plain accesses (see DirectRoute) go straight to their plane; turned off, every access
    // reads the registers on its way, for comparing the two.
    void useDirectRoutes(bool use) {
        directRoutesAllowed_ = use;
        chooseDirectRoutes();
    }

    // Port access; returns false for a port the adapter does not answer.
    bool handlesPort(std::uint16_t port) const;
    std::uint8_t readPort(std::uint16_t port, Nanoseconds now);
    void writePort(std::uint16_t port, std::uint8_t value, Nanoseconds now);
    // The ports programs write most: the sequencer's and graphics controller's index and data
    // (3C4h/3C5h, 3CEh/3CFh: plane access) and the DAC's write index and data (3C8h/3C9h:
    // fades). Handled as writePort does, without the search through every port; false for any
    // other port, and where the adapter has none of them.
    bool writeFrequentPort(std::uint16_t port, std::uint8_t value, Nanoseconds now) {
        switch (port) {
            case 0x3C4: case 0x3C5: case 0x3CE: case 0x3CF:
                if (!hasSequencer_) return false;
                break;
            case 0x3C8: case 0x3C9:
                if (!hasDac_) return false;
                break;
            default: return false;
        }
        advanceTo(now);
        ++writeGeneration_;
        switch (port) {
            case 0x3C4: sequencerIndex = value; break;
            case 0x3C5: writeSequencerData(value); break;
            case 0x3CE: graphicsIndex = value; break;
            case 0x3CF: writeGraphicsData(value); break;
            case 0x3C8: writeDacIndex(value); break;
            default: writeDacData(value); break;
        }
        return true;
    }

    // Brings the latched registers up to `now`; call before each register access and before a
    // picture is taken.
    void advanceTo(Nanoseconds now) {
        if (now <= latchedUpTo_) return;
        if (now < nextLatchPoint_) {  // no latch point in between
            latchedUpTo_ = now;
            return;
        }
        latchUpTo(now);
    }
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

    // Counts the changes made through this class (memory and port writes, mode and font
    // programming, the setters below, latch points that brought new values): while it stands
    // still, so does the picture, blinking aside. Code that changes the fields below directly
    // must call noteWrite().
    std::uint64_t writeGeneration() const { return writeGeneration_; }
    void noteWrite() {
        ++writeGeneration_;
        chooseDirectRoutes();
    }

    // Register changes the video BIOS makes.
    void setCursorLocation(std::uint16_t location);
    void setCursorShape(int startLine, int endLine, bool disabled);
    void setStartAddress(std::uint16_t address);
    void setBlinkEnabled(bool blink);  // attribute mode bit 3 and mode-select bit 5 alike
    void setModeSelect(std::uint8_t value);
    void selectCharacterMaps(std::uint8_t value);  // sequencer 03h

    // ---- Register fields by name. Adapters without an attribute controller answer as their
    // mode-select register and wiring decide.
    // CRT controller.
    int characterHeight() const { return (crtc[0x09] & 0x1F) + 1; }  // maximum scan line + 1
    int displayedCharacters() const { return crtc[0x01] + 1; }       // horizontal display end + 1
    int displayedScanLines() const {                                  // vertical display end + 1
        return crtc[0x12] + ((crtc[0x07] & 0x02) << 7) + ((crtc[0x07] & 0x40) << 3) + 1;
    }
    int rowOffset() const { return crtc[0x13]; }  // words from one character row to the next
    // Preset row scan (bits 0-4) and byte panning (bits 5-6), as the monitor takes them at the
    // next latch point.
    std::uint8_t presetRowScan() const { return crtc[0x08]; }
    int underlineLine() const { return crtc[0x14] & 0x1F; }
    bool cursorDisabled() const { return (crtc[0x0A] & 0x20) != 0; }
    int cursorStartLine() const { return crtc[0x0A] & 0x1F; }
    int cursorEndLine() const { return crtc[0x0B] & 0x1F; }
    std::uint16_t cursorLocation() const {
        return static_cast<std::uint16_t>((crtc[0x0E] << 8) | crtc[0x0F]);
    }
    std::uint16_t startAddress() const {
        return static_cast<std::uint16_t>((crtc[0x0C] << 8) | crtc[0x0D]);
    }
    std::uint16_t crtcBase() const { return (miscOutput & 1) ? 0x3D4 : 0x3B4; }
    // Sequencer.
    bool eightDotCharacters() const { return (sequencer[1] & 0x01) != 0; }
    unsigned mapMask() const { return sequencer[2] & 0x0Fu; }
    // The font plane's character maps (0-7) for attributes with bit 3 set (A) and clear (B).
    int characterMapA() const { return ((sequencer[3] >> 3) & 4) | ((sequencer[3] >> 2) & 3); }
    int characterMapB() const { return ((sequencer[3] >> 2) & 4) | (sequencer[3] & 3); }
    bool chain4() const { return (sequencer[4] & 0x08) != 0; }
    bool oddEven() const { return (sequencer[4] & 0x04) == 0; }
    // Graphics controller.
    int readMapSelect() const { return graphics[4] & 3; }
    int memoryMap() const { return (graphics[6] >> 2) & 3; }  // 0 A0000h-BFFFFh, 1 A0000h, 2 B0000h, 3 B8000h
    // Attribute controller.
    bool displayEnabled() const {  // palette address source: clear, the screen shows the overscan
        return !hasAttributeController() || (attributeIndex & 0x20) != 0;
    }
    bool blinkEnabled() const {
        return hasAttributeController() ? (attribute[0x10] & 0x08) != 0 : (modeSelect & 0x20) != 0;
    }
    bool lineGraphicsEnabled() const {
        return hasAttributeController() ? (attribute[0x10] & 0x04) != 0 : adapter_ == Adapter::mda;
    }
    bool monochromeAttributes() const {
        return hasAttributeController() ? (attribute[0x10] & 0x02) != 0 : adapter_ == Adapter::mda;
    }
    std::uint8_t pelPanning() const { return attribute[0x13]; }  // taken at the next latch point
    bool paletteBits54Select() const { return (attribute[0x10] & 0x80) != 0; }
    std::uint8_t paletteRegister(int index) const { return attribute[static_cast<std::size_t>(index & 15)]; }
    std::uint8_t overscanColour() const { return attribute[0x11]; }
    std::uint8_t attributeColourSelect() const { return attribute[0x14]; }

    // The registers and memory. The fields stay open for tests; see writeGeneration().
    std::array<std::vector<std::uint8_t>, 4> planes;
    // Each byte of plane 0 as it was before its last change. In text modes plane 0 holds the
    // characters: this is what a cell held before a program last re-coded it, for front ends
    // that show characters rather than glyphs (the arrow pointer re-codes the cells it covers).
    std::vector<std::uint8_t> formerCharacters;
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

private:
    // Where each CPU byte goes to or comes from exactly one plane at an offset that follows from
    // its address alone (text memory with odd/even, chain-4, one plane; for writes only while
    // the map mask opens just those planes; the MDA's and CGA's memory), the range of addresses
    // that go straight there: address a in [first, first + span) is byte o = (a - first) &
    // offsetMask of plane (o & planeBits) | fixedPlane. The span is 0 where every access takes
    // the full route. Chosen again whenever a register or the mode changes.
    struct DirectRoute {
        std::uint32_t first = 0;
        std::uint32_t span = 0;
        std::uint32_t offsetMask = 0;
        unsigned planeBits = 0;
        unsigned fixedPlane = 0;
        unsigned plane(std::uint32_t offset) const { return (offset & planeBits) | fixedPlane; }
    };
    void chooseDirectRoutes() const;
    // A register that steers the routes changed: they are chosen again at the next access.
    void forgetDirectRoutes() {
        directReads_.span = directWrites_.span = 0;
        routesForgotten_ = true;
    }
    void writeSequencerData(std::uint8_t value) {
        if (sequencerIndex < sequencer.size()) sequencer[sequencerIndex] = value;
        if (sequencerIndex == 2 || sequencerIndex == 4) forgetDirectRoutes();  // mask, mode
    }
    void writeGraphicsData(std::uint8_t value) {
        if (graphicsIndex < graphics.size()) graphics[graphicsIndex] = value;
        if (graphicsIndex == 4 || graphicsIndex == 6) forgetDirectRoutes();  // read map, map
    }
    void writeDacIndex(std::uint8_t value) {
        dacWriteIndex = value;
        dacWriteComponent = 0;
        dacState = 0;
    }
    void writeDacData(std::uint8_t value) {
        dac[dacWriteIndex][static_cast<std::size_t>(dacWriteComponent)] = value & 0x3F;
        if (++dacWriteComponent == 3) {
            dacWriteComponent = 0;
            ++dacWriteIndex;
        }
    }
    // advanceTo across one or more latch points.
    void latchUpTo(Nanoseconds now);
    std::uint8_t readRouted(std::uint32_t linearAddress) const;
    void writeRouted(std::uint32_t linearAddress, std::uint8_t value);
    void writeDirect(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count);
    void readBlockInPieces(std::uint32_t linearAddress, std::uint8_t* bytes,
                           std::size_t count) const;
    void writeBlockInPieces(std::uint32_t linearAddress, const std::uint8_t* bytes,
                            std::size_t count);
    void store(unsigned plane, std::uint32_t offset, std::uint8_t value) {
        std::uint8_t& byte = planes[plane][offset];
        if (plane == 0 && byte != value) formerCharacters[offset] = byte;
        byte = value;
    }
    std::uint8_t readStatus(Nanoseconds now) const;
    bool answersColourPorts() const;
    bool answersMonoPorts() const;

    Adapter adapter_;
    VideoTiming timing_;
    Nanoseconds latchedUpTo_ = 0;
    Nanoseconds nextLatchPoint_ = 0;  // after latchedUpTo_, none before this
    std::uint64_t writeGeneration_ = 0;
    std::vector<std::uint8_t> mcgaGraphics_;  // MCGA: the 64 KB at A0000h
    // Caches of what the registers say, chosen again on reads too.
    mutable DirectRoute directReads_;
    mutable DirectRoute directWrites_;
    mutable bool routesForgotten_ = false;
    bool directRoutesAllowed_ = true;
    bool hasSequencer_ = false;  // answers 3C4h/3C5h and 3CEh/3CFh
    bool hasDac_ = false;        // answers 3C6h-3C9h
};

}  // namespace qx2
