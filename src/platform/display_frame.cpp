/*
 * Turns the adapter's registers and memory planes into a DisplayFrame, either whole or by patching
 * the frame decoded last. Mode 13h takes a path that fills pixels and colours; other modes get
 * their geometry and origin first, then fonts, then the grid of cells. A DisplayDecoder passes in
 * its TextSources, which hold the previous decode's settings and row bytes; rows and fonts that
 * still match are skipped, so a frame and its TextSources must stay together. Stamps come from one
 * atomic counter shared by the decoders, starting at 1, which leaves 0 to mean unknown.
 */
#include "platform/display_frame.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/rom_fonts.h"

namespace qx2 {
namespace {

std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}

std::uint32_t grey(std::uint32_t colour) {
    const auto r = static_cast<double>((colour >> 16) & 0xFF);
    const auto g = static_cast<double>((colour >> 8) & 0xFF);
    const auto b = static_cast<double>(colour & 0xFF);
    // The weights add up to 1, so white stays white, and the 0.5 makes the cut to an integer
    // round: 0xAA0000 gives 51.5, which becomes 51, or 0x333333.
    const auto y = static_cast<std::uint8_t>(0.30 * r + 0.59 * g + 0.11 * b + 0.5);
    return rgb(y, y, y);
}

std::uint32_t dacColour(const VideoAdapter& video, int index) {
    // The PEL mask is applied to the colour number before the lookup, so a mask of 0x0F makes
    // index 0x1F read entry 0x0F; the 0xFF keeps the index within 256 entries.
    const auto& entry = video.dac[static_cast<std::size_t>(index & video.pelMask & 0xFF)];
    return rgb(dacTo8Bit(entry[0]), dacTo8Bit(entry[1]), dacTo8Bit(entry[2]));
}

// The EGA's 6-bit rgbRGB colours: primary bits 2/3, secondary bits 1/3 of full intensity.
std::uint32_t egaColour(int value) {
    auto channel = [&](int primary, int secondary) {
        // The two bits add up to 0, 0x55, 0xAA or 0xFF. Value 0x14 has bits 2 and 4 set, so red is
        // 0xAA, green 0x55 and blue 0: the brown 0xAA5500.
        return static_cast<std::uint8_t>(((value >> primary) & 1) * 0xAA +
                                         ((value >> secondary) & 1) * 0x55);
    };
    return rgb(channel(2, 5), channel(1, 4), channel(0, 3));
}

std::uint32_t cgaColour(int index) {
    static constexpr std::uint32_t kColours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return kColours[index & 15];
}

// The font plane's offsets of the eight character maps (sequencer register 03h numbering).
constexpr std::uint32_t kMapOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                         0x2000, 0x6000, 0xA000, 0xE000};

const std::uint8_t* romGlyphs(int height) {
    switch (height) {
        case 8:
            return kRomFont8x8;
        case 14:
            return kRomFont8x14;
        case 16:
            return kRomFont8x16;
        default:
            return nullptr;
    }
}

// A ROM font of `height` rows laid out as a character map.
void copyRomFont(const std::uint8_t* rom, int height, std::uint8_t* map) {
    // A glyph fills only the first `height` bytes of its 32-byte slot, so this clearing is what
    // makes the remaining rows blank. With 14 rows, code 0x41 is copied from ROM offset 910 to map
    // offset 2080.
    std::memset(map, 0, DisplayFrame::kMapBytes);
    for (int code = 0; code < 256; ++code) {
        std::memcpy(map + code * DisplayFrame::kGlyphBytes, rom + code * height,
                    static_cast<std::size_t>(height));
    }
}

// The stamps rows decoded anew are given, each decode its own, whatever machine decodes.
std::atomic<std::uint64_t> nextRowStamp{1};

// Empties the text fields of a frame that may have held text before, so that blank and graphics
// frames carry no cells or cursor over. The palette, maps and map stamps are left as they were.
void clearText(DisplayFrame& frame) {
    frame.gridStart = frame.presetRow = frame.pixelShift = 0;
    frame.gridColumns = frame.gridRows = 0;
    frame.cells.clear();
    frame.rowStamps.clear();
    frame.cursor = {};
    frame.blinkEnabled = false;
    frame.charactersShown = true;
}

void decodeGraphics(const VideoAdapter& video, bool monochromeMonitor, DisplayFrame& frame) {
    frame.content = DisplayFrame::Content::graphics;
    frame.width = 320;
    frame.height = 200;
    clearText(frame);
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t colour = dacColour(video, i);
        frame.colours[static_cast<std::size_t>(i)] = monochromeMonitor ? grey(colour) : colour;
    }
    // Chain-4: pixel i is byte i of plane i & 3.
    frame.pixels.resize(320 * 200);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = video.planes[i & 3][i];
}

void decodeFont(const VideoAdapter& video, int charHeight, DisplayFrame& frame,
                const TextSources* sources) {
    if (!video.egaClass()) {
        // The CGA's and MDA's character generators hold the ROM font only.
        const std::uint8_t* rom = video.adapter() == Adapter::cga ? kRomFont8x8 : kRomFont8x14;
        const int height = video.adapter() == Adapter::cga ? 8 : 14;
        for (auto& map : frame.maps) copyRomFont(rom, height, map.data());
        for (auto& redefined : frame.redefined) redefined.reset();
        frame.mapStamps = {};
        return;
    }
    const auto& font = video.planes[2];
    const int selected[2] = {video.characterMapA(), video.characterMapB()};
    const std::uint8_t* rom = romGlyphs(charHeight);
    for (std::size_t m = 0; m < 2; ++m) {
        const std::uint8_t* bytes = &font[kMapOffset[selected[m]]];
        // The map the last frame showed, for the same cell height: its glyphs and which of them
        // are the program's own are as they were.
        if (sources && sources->valid && sources->fontSelected[m] == selected[m] &&
            sources->geometry.charHeight == charHeight &&
            std::memcmp(frame.maps[m].data(), bytes, DisplayFrame::kMapBytes) == 0) {
            continue;
        }
        std::memcpy(frame.maps[m].data(), bytes, DisplayFrame::kMapBytes);
        frame.mapStamps[m] = sources ? nextRowStamp.fetch_add(1, std::memory_order_relaxed) : 0;
        frame.redefined[m].reset();
        // With a cell height other than 8, 14 or 16 there is no ROM font to compare with, and the
        // glyphs all count as not redefined.
        if (!rom) continue;
        for (int code = 0; code < 256; ++code) {
            frame.redefined[m][static_cast<std::size_t>(code)] =
                std::memcmp(
                    &frame.maps[m][static_cast<std::size_t>(code) * DisplayFrame::kGlyphBytes],
                    rom + code * charHeight, static_cast<std::size_t>(charHeight)) != 0;
        }
    }
}

// With `sources` (what `frame` was last decoded from), only the rows and character maps whose
// bytes changed are decoded again.
void decodeText(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
                DisplayFrame& frame, TextSources* sources) {
    const TextGeometry& g = frame.geometry = textGeometry(video);
    frame.width = g.columns * g.cellWidth;
    frame.height = g.lines;
    if (!video.displayEnabled()) {
        frame.content = DisplayFrame::Content::blank;
        clearText(frame);
        const std::uint8_t overscan = video.overscanColour();
        const std::uint32_t colour =
            video.adapter() == Adapter::ega ? egaColour(overscan) : dacColour(video, overscan);
        frame.overscan = monochromeMonitor ? grey(colour) : colour;
        // The cells were just cleared, so the next text frame must not skip any row as unchanged.
        if (sources) sources->valid = false;
        return;
    }
    frame.content = DisplayFrame::Content::text;
    frame.overscan = 0;
    const TextOrigin origin = textOrigin(video);
    frame.gridStart = origin.start + origin.bytePan;
    frame.presetRow = origin.presetRow;
    frame.pixelShift = origin.pixelShift;
    for (int i = 0; i < 16; ++i) {
        frame.palette[static_cast<std::size_t>(i)] = textColour(video, monochromeMonitor, i);
    }
    frame.blinkEnabled = video.blinkEnabled();
    frame.charactersShown = !frame.blinkEnabled || (refresh / kCharacterBlinkRefreshes) % 2 == 0;
    frame.underlineLine = video.egaClass() ? video.underlineLine() : 12;
    TextCursor& cursor = frame.cursor;
    cursor.firstLine = video.cursorStartLine();
    cursor.lastLine = video.cursorEndLine();
    cursor.location = video.cursorLocation();
    cursor.visible = !video.cursorDisabled() && cursor.firstLine <= cursor.lastLine &&
                     cursor.firstLine < g.charHeight;
    cursor.lit = cursor.visible && (refresh / kCursorBlinkRefreshes) % 2 == 0;
    decodeFont(video, g.charHeight, frame, sources);

    const bool monoAttributes = video.monochromeAttributes();
    const bool ninthDots = g.cellWidth == 9 && video.lineGraphicsEnabled();
    const bool underlineShows = frame.underlineLine < g.charHeight;
    frame.gridColumns = g.columns + 2;
    // Rounds up to whole rows and adds one: 400 lines of 16-line cells give 415 / 16 = 25, plus 1,
    // so 26 rows. A preset row of 5 makes it 420 / 16 = 26, plus 1.
    frame.gridRows = (g.lines + origin.presetRow + g.charHeight - 1) / g.charHeight + 1;
    frame.cells.resize(static_cast<std::size_t>(frame.gridColumns * frame.gridRows));
    const auto& characters = video.planes[0];
    const auto& attributes = video.planes[1];
    const auto& former = video.formerCharacters;
    // Whether all that applies to every cell is as in the last frame: then a row whose bytes
    // are the same holds the same cells.
    const bool sameScreen = sources && sources->valid && sources->gridStart == frame.gridStart &&
                            sources->gridColumns == frame.gridColumns &&
                            sources->gridRows == frame.gridRows && sources->geometry == g &&
                            sources->palette == frame.palette &&
                            sources->blinkEnabled == frame.blinkEnabled &&
                            sources->monoAttributes == monoAttributes &&
                            sources->underlineShows == underlineShows &&
                            sources->ninthDots == ninthDots &&
                            sources->cursorLocation == cursor.location;
    const auto span = static_cast<std::size_t>(frame.gridColumns) * 2;
    if (sources && !sameScreen) {
        // Each row keeps three spans: characters, attributes, former characters. The zeros are
        // never taken for a match, because `same` starts false for the whole of this decode.
        sources->rowBytes.assign(static_cast<std::size_t>(frame.gridRows) * 3 * span, 0);
    }
    // Rows decoded anew get this decode's stamp; the others keep theirs.
    if (sources) {
        frame.rowStamps.resize(static_cast<std::size_t>(frame.gridRows));
    } else {
        frame.rowStamps.clear();
    }
    const std::uint64_t stamp = sources ? nextRowStamp.fetch_add(1, std::memory_order_relaxed) : 0;
    TextCell* cell = frame.cells.data();
    for (int row = 0; row < frame.gridRows; ++row) {
        const int rowAddress = frame.gridStart + row * g.pitch;
        // The row's bytes, where they lie in one piece (attributes one byte further on).
        const std::size_t first = (static_cast<std::uint32_t>(rowAddress) * 2) & 0xFFFF;
        // Attributes begin one byte later, hence the extra 1. A row that runs past the end of the
        // plane wraps around and cannot be compared as one block, so it is decoded every time.
        if (sources && first + span + 1 <= VideoAdapter::kPlaneSize) {
            std::uint8_t* kept = &sources->rowBytes[static_cast<std::size_t>(row) * 3 * span];
            const std::uint8_t* now[3] = {&characters[first], &attributes[first + 1], &former[first]};
            bool same = sameScreen;
            for (int part = 0; part < 3 && same; ++part) {
                same = std::memcmp(kept + part * span, now[part], span) == 0;
            }
            if (same) {
                // The cells still stand from the last decode, as the grid size is the same and the
                // resize kept them. `cell` has to step over them to stay in line with the next
                // row.
                cell += frame.gridColumns;
                continue;
            }
            for (int part = 0; part < 3; ++part) std::memcpy(kept + part * span, now[part], span);
        }
        if (sources) frame.rowStamps[static_cast<std::size_t>(row)] = stamp;
        for (int column = 0; column < frame.gridColumns; ++column, ++cell) {
            const int address = (rowAddress + column) & 0xFFFF;
            // Character n has its code at byte 2n of plane 0 and its attribute at byte 2n + 1 of
            // plane 1. The offset wraps at 64K, so character 0x8000 reads byte 0 again.
            const std::uint32_t byteOffset = (static_cast<std::uint32_t>(address) * 2) & 0xFFFF;
            const std::uint8_t code = characters[byteOffset];
            const std::uint8_t attr = attributes[(byteOffset + 1) & 0xFFFF];
            int fg = attr & 0x0F;
            int bg = attr >> 4;
            cell->blinks = false;
            cell->underline = false;
            // Blinking takes the top background bit: attribute 0x9F gives background 1 with
            // blinking on, and background 9 with it off.
            if (frame.blinkEnabled) {
                bg &= 7;
                cell->blinks = (attr & 0x80) != 0;
            }
            if (monoAttributes) {
                // Monochrome attributes: reverse video, underline, intensity.
                if ((attr & 0x77) == 0x70) {
                    fg = 0;
                    // Background 7 keeps its intensity bit only while blinking is off: attribute
                    // 0xF0 then gives colour 15, otherwise 7, blinking.
                    bg = 7 | (bg & 8);
                } else {
                    cell->underline = underlineShows && (attr & 0x07) == 0x01;
                    // Any foreground but 0 becomes 7, or 15 with the intensity bit: 0x02 gives 7
                    // and 0x0A gives 15. 0x08 has no foreground bits and gives 0, the same as the
                    // background.
                    fg = (attr & 0x07) ? (7 | (attr & 8)) : 0;
                    bg = 0;  // only reverse video lights a monochrome cell's background
                }
            }
            cell->code = code;
            cell->formerCode = video.formerCharacters[byteOffset];
            cell->attribute = attr;
            cell->map = (attr & 0x08) ? 0 : 1;
            cell->cursor = address == cursor.location;
            cell->ninthDotRepeats = ninthDots && code >= 0xC0 && code <= 0xDF;
            cell->fg = frame.palette[static_cast<std::size_t>(fg)];
            cell->bg = frame.palette[static_cast<std::size_t>(bg)];
        }
    }
    frame.pixels.clear();
    // Recorded last, since the font and row checks above compare with the previous frame's values.
    if (sources) {
        sources->valid = true;
        sources->gridStart = frame.gridStart;
        sources->gridColumns = frame.gridColumns;
        sources->gridRows = frame.gridRows;
        sources->geometry = g;
        sources->palette = frame.palette;
        sources->blinkEnabled = frame.blinkEnabled;
        sources->monoAttributes = monoAttributes;
        sources->underlineShows = underlineShows;
        sources->ninthDots = ninthDots;
        sources->cursorLocation = cursor.location;
        sources->fontSelected[0] = video.egaClass() ? video.characterMapA() : -1;
        sources->fontSelected[1] = video.egaClass() ? video.characterMapB() : -1;
    }
}

void decodeInto(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
                DisplayFrame& frame, TextSources* sources) {
    if (video.mode13h) {
        decodeGraphics(video, monochromeMonitor, frame);
        if (sources) sources->valid = false;
    } else {
        decodeText(video, monochromeMonitor, refresh, frame, sources);
    }
}

}  // namespace

std::uint32_t textColour(const VideoAdapter& video, bool monochromeMonitor, int index) {
    index &= 15;
    std::uint32_t colour = 0;
    switch (video.adapter()) {
        case Adapter::cga:
            colour = cgaColour(index);
            break;
        case Adapter::mda:
            colour = index == 0 ? 0 : (index & 8) ? 0xFFFFFF : 0xAAAAAA;
            break;
        case Adapter::mcga:
            colour = dacColour(video, index);
            break;
        case Adapter::ega:
            colour = egaColour(video.paletteRegister(index) & 0x3F);
            break;
        default: {
            const std::uint8_t palette = video.paletteRegister(index);
            const std::uint8_t select = video.attributeColourSelect();
            // With the bits 5-4 select on, palette 0x07 and colour select 0x0E give 0x07 | 0x20 =
            // 0x27; with it off, bits 5-4 come from the palette and the index stays 0x07. Bits 7-6
            // are then added in both cases, giving 0xE7 and 0xC7.
            int dacIndex = video.paletteBits54Select() ? ((palette & 0x0F) | ((select & 0x03) << 4))
                                                       : (palette & 0x3F);
            dacIndex |= (select & 0x0C) << 4;
            colour = dacColour(video, dacIndex);
            break;
        }
    }
    return monochromeMonitor ? grey(colour) : colour;
}

TextGeometry textGeometry(const VideoAdapter& video) {
    // Lines and pitch are 0 and the cell 8 dots wide until the cases below set them; the EGA and
    // MCGA keep the 8 dots.
    TextGeometry g{video.characterHeight(), video.displayedCharacters(), 0, 8, 0};
    switch (video.adapter()) {
        case Adapter::cga:
            g.charHeight = 8;
            g.columns = 80;
            g.lines = 200;
            break;
        case Adapter::mda:
            g.charHeight = 14;
            g.columns = 80;
            g.lines = 350;
            g.cellWidth = 9;
            break;
        default:
            g.lines = std::min(video.displayedScanLines(), 480);
            if (video.adapter() == Adapter::vga || video.adapter() == Adapter::vgaMono) {
                g.cellWidth = video.eightDotCharacters() ? 8 : 9;
            }
            break;
    }
    // A column count above 132 falls back to 80 before the pitch is taken, as adapters outside the
    // EGA class use the columns as their pitch.
    if (g.columns > 132) g.columns = 80;
    g.pitch = video.egaClass() ? video.rowOffset() * 2 : g.columns;
    return g;
}

TextOrigin textOrigin(const VideoAdapter& video) {
    if (!video.egaClass()) return {video.startAddress(), 0, 0, 0};
    const LatchedDisplay& shown = video.latched;
    int pixelShift = 0;
    if (video.hasAttributeController()) {
        const int pan = shown.pelPan();
        // In nine-dot cells, pan values of 8 and up mean no shift, 0 shifts by one dot and 7 by
        // eight. Eight-dot cells use the low three bits as the shift itself.
        pixelShift = textGeometry(video).cellWidth == 9 ? (pan < 8 ? pan + 1 : 0) : (pan & 7);
    }
    return {shown.startAddress, shown.presetRow(), shown.bytePanning(), pixelShift};
}

bool DisplayFrame::blinks() const {
    if (content != Content::text) return false;
    // A visible cursor is enough, which spares the scan of the cells. `visible` is asked and not
    // `lit`, as a cursor in its off half will come back.
    if (cursor.visible) return true;
    return blinkEnabled &&
           std::any_of(cells.begin(), cells.end(), [](const TextCell& c) { return c.blinks; });
}

void decodeDisplay(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t refresh,
                   DisplayFrame& frame) {
    decodeInto(video, monochromeMonitor, refresh, frame, nullptr);
}

DisplayFrame decodeDisplay(const VideoAdapter& video, bool monochromeMonitor,
                           std::uint64_t refresh) {
    DisplayFrame frame;
    decodeDisplay(video, monochromeMonitor, refresh, frame);
    return frame;
}

const DisplayFrame& DisplayDecoder::decode(const VideoAdapter& video, bool monochromeMonitor,
                                           std::uint64_t refresh) {
    // The cursor's 8-refresh phase also covers the characters, whose 16 is a multiple of it:
    // refresh 15 is in phase 1 and refresh 16 in phase 2, where both change.
    const std::uint64_t phase = refresh / kCursorBlinkRefreshes;
    if (!valid_ || generation_ != video.writeGeneration() || blinkPhase_ != phase ||
        video_ != &video || monochrome_ != monochromeMonitor) {
        // The frame kept is the last one decoded for this adapter, and can be decoded in part.
        if (!valid_ || video_ != &video || monochrome_ != monochromeMonitor) sources_.valid = false;
        decodeInto(video, monochromeMonitor, refresh, frame_, &sources_);
        ++decodes_;
        valid_ = true;
        generation_ = video.writeGeneration();
        blinkPhase_ = phase;
        video_ = &video;
        monochrome_ = monochromeMonitor;
    }
    // The reference is to the decoder's own frame, which a later call may overwrite; a caller that
    // compares frames has to copy it first.
    return frame_;
}

}  // namespace qx2
