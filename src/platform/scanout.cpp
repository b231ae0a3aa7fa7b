#include "platform/scanout.h"

#include <algorithm>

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
    const auto y = static_cast<std::uint8_t>(0.30 * r + 0.59 * g + 0.11 * b + 0.5);
    return rgb(y, y, y);
}

std::uint32_t dacColour(const VideoAdapter& video, int index) {
    const auto& entry = video.dac[static_cast<std::size_t>(index & video.pelMask & 0xFF)];
    return rgb(dacTo8Bit(entry[0]), dacTo8Bit(entry[1]), dacTo8Bit(entry[2]));
}

// The EGA's 6-bit rgbRGB colours: primary bits 2/3, secondary bits 1/3 of full intensity.
std::uint32_t egaColour(int value) {
    auto channel = [&](int primary, int secondary) {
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
            colour = egaColour(video.attribute[static_cast<std::size_t>(index)] & 0x3F);
            break;
        default: {
            const std::uint8_t palette = video.attribute[static_cast<std::size_t>(index)];
            const std::uint8_t mode = video.attribute[0x10];
            const std::uint8_t select = video.attribute[0x14];
            int dacIndex = (mode & 0x80) ? ((palette & 0x0F) | ((select & 0x03) << 4))
                                         : (palette & 0x3F);
            dacIndex |= (select & 0x0C) << 4;
            colour = dacColour(video, dacIndex);
            break;
        }
    }
    return monochromeMonitor ? grey(colour) : colour;
}

TextGeometry textGeometry(const VideoAdapter& video) {
    TextGeometry g{(video.crtc[0x09] & 0x1F) + 1, video.crtc[0x01] + 1, 0, 8, 0};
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
            g.lines = video.crtc[0x12] + ((video.crtc[0x07] & 0x02) << 7) +
                      ((video.crtc[0x07] & 0x40) << 3) + 1;
            if (video.adapter() == Adapter::vga || video.adapter() == Adapter::vgaMono) {
                g.cellWidth = (video.sequencer[1] & 0x01) ? 8 : 9;
            }
            g.lines = std::min(g.lines, 480);
            break;
    }
    if (g.columns > 132) g.columns = 80;
    g.pitch = video.egaClass() ? video.crtc[0x13] * 2 : g.columns;
    return g;
}

Picture scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame) {
    Picture picture;
    scanOut(video, monochromeMonitor, frame, picture);
    return picture;
}

void scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame,
             Picture& picture) {
    const Adapter adapter = video.adapter();
    const bool egaClass = video.egaClass();
    const bool hasAc = video.hasAttributeController();

    if (video.mode13h) {
        picture.width = 320;
        picture.height = 200;
        picture.pixels.resize(320 * 200);
        std::uint32_t lookup[256];
        for (int i = 0; i < 256; ++i) {
            lookup[i] = monochromeMonitor ? grey(dacColour(video, i)) : dacColour(video, i);
        }
        for (std::uint32_t i = 0; i < 64000; ++i) {
            picture.pixels[i] = lookup[video.planes[i & 3][i]];
        }
        return;
    }

    const TextGeometry geometry = textGeometry(video);
    const int charHeight = geometry.charHeight;
    const int columns = geometry.columns;
    const int lines = geometry.lines;
    const int cellWidth = geometry.cellWidth;
    const int pitch = geometry.pitch;
    const int width = columns * cellWidth;
    picture.width = width;
    picture.height = lines;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(lines), 0);

    const LatchedDisplay& shown = video.latched;
    const int start = egaClass ? shown.startAddress : video.startAddress();
    const int presetRow = egaClass ? (shown.presetRowScan & 0x1F) : 0;
    const int bytePan = egaClass ? ((shown.presetRowScan >> 5) & 3) : 0;
    int pixelShift = 0;
    if (hasAc) {
        const int pan = shown.pelPanning & 0x0F;
        pixelShift = cellWidth == 9 ? (pan < 8 ? pan + 1 : 0) : (pan & 7);
    }

    // Attribute handling.
    bool blinkEnabled;
    bool lineGraphics;
    bool monoAttributes = false;
    if (hasAc) {
        blinkEnabled = (video.attribute[0x10] & 0x08) != 0;
        lineGraphics = (video.attribute[0x10] & 0x04) != 0;
        monoAttributes = (video.attribute[0x10] & 0x02) != 0;
    } else {
        blinkEnabled = (video.modeSelect & 0x20) != 0;
        lineGraphics = adapter == Adapter::mda;
        monoAttributes = adapter == Adapter::mda;
    }
    const bool displayOn = !hasAc || (video.attributeIndex & 0x20) != 0;
    const bool blinkOn = (frame / 16) % 2 == 0;          // characters: 32-frame period
    const bool cursorOn = (frame / 8) % 2 == 0;          // cursor: 16-frame period
    const int cursorStart = video.crtc[0x0A] & 0x1F;
    const int cursorEnd = video.crtc[0x0B] & 0x1F;
    const bool cursorVisible = !(video.crtc[0x0A] & 0x20) && cursorOn;
    const int cursorLocation = (video.crtc[0x0E] << 8) | video.crtc[0x0F];
    const int underlineRow = egaClass ? (video.crtc[0x14] & 0x1F) : 12;

    std::uint32_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = textColour(video, monochromeMonitor, i);
    if (!displayOn) {
        const std::uint32_t overscan =
            adapter == Adapter::ega ? egaColour(video.attribute[0x11])
                                    : dacColour(video, video.attribute[0x11]);
        std::fill(picture.pixels.begin(), picture.pixels.end(), overscan);
        return;
    }

    // Font: the adapter's plane 2 (character map select in sequencer 03h), or the ROM.
    const std::uint8_t mapSelect = video.sequencer[3];
    const int mapA = ((mapSelect >> 3) & 4) | ((mapSelect >> 2) & 3);
    const int mapB = ((mapSelect >> 2) & 4) | (mapSelect & 3);
    static constexpr std::uint32_t kBlockOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                                      0x2000, 0x6000, 0xA000, 0xE000};
    const auto& fontPlane = video.planes[2];

    const int fetchColumns = columns + 2;
    std::vector<std::uint32_t> linePixels(static_cast<std::size_t>(fetchColumns * cellWidth));
    for (int y = 0; y < lines; ++y) {
        const int rowLine = y + presetRow;
        const int charRow = rowLine / charHeight;
        const int lineInChar = rowLine % charHeight;
        for (int c = 0; c < fetchColumns; ++c) {
            const int address = (start + charRow * pitch + bytePan + c) & 0xFFFF;
            const std::uint32_t byteOffset = (static_cast<std::uint32_t>(address) * 2) & 0xFFFF;
            const std::uint8_t ch = video.planes[0][byteOffset];
            const std::uint8_t attr = video.planes[1][(byteOffset + 1) & 0xFFFF];
            std::uint8_t glyph;
            if (egaClass) {
                const int map = (attr & 0x08) ? mapA : mapB;
                glyph = fontPlane[(kBlockOffset[map] + ch * 32u + static_cast<std::uint32_t>(lineInChar)) & 0xFFFF];
            } else if (adapter == Adapter::cga) {
                glyph = kRomFont8x8[ch * 8 + lineInChar];
            } else {
                glyph = kRomFont8x14[ch * 14 + lineInChar];
            }
            int fg = attr & 0x0F;
            int bg = attr >> 4;
            if (blinkEnabled) {
                bg &= 7;
                if ((attr & 0x80) && !blinkOn) glyph = 0;
            }
            if (monoAttributes) {
                // Monochrome attributes: reverse video, underline, intensity.
                if ((attr & 0x77) == 0x70) {
                    fg = 0;
                    bg = 7 | (bg & 8);
                } else {
                    if ((attr & 0x07) == 0x01 && lineInChar == underlineRow) glyph = 0xFF;
                    fg = (attr & 0x07) ? (7 | (attr & 8)) : 0;
                    bg = 0 | (blinkEnabled ? 0 : (attr & 0x80 ? 8 : 0));
                }
            }
            if (cursorVisible && address == cursorLocation && lineInChar >= cursorStart &&
                lineInChar <= cursorEnd) {
                glyph = 0xFF;
            }
            const std::uint32_t fgColour = palette[fg];
            const std::uint32_t bgColour = palette[bg];
            std::uint32_t* out = &linePixels[static_cast<std::size_t>(c * cellWidth)];
            for (int bit = 0; bit < 8; ++bit) {
                out[bit] = (glyph & (0x80 >> bit)) ? fgColour : bgColour;
            }
            if (cellWidth == 9) {
                const bool repeat = lineGraphics && ch >= 0xC0 && ch <= 0xDF;
                out[8] = (repeat && (glyph & 1)) ? fgColour : bgColour;
            }
        }
        std::uint32_t* row = &picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
        for (int x = 0; x < width; ++x) row[x] = linePixels[static_cast<std::size_t>(x + pixelShift)];
    }
}

}  // namespace qx2
