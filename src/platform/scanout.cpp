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

TextOrigin textOrigin(const VideoAdapter& video) {
    if (!video.egaClass()) return {video.startAddress(), 0, 0, 0};
    const LatchedDisplay& shown = video.latched;
    int pixelShift = 0;
    if (video.hasAttributeController()) {
        const int pan = shown.pelPanning & 0x0F;
        pixelShift = textGeometry(video).cellWidth == 9 ? (pan < 8 ? pan + 1 : 0) : (pan & 7);
    }
    return {shown.startAddress, shown.presetRowScan & 0x1F, (shown.presetRowScan >> 5) & 3,
            pixelShift};
}

namespace {

// For each glyph byte, a mask per dot: all ones where the dot is lit.
struct DotMasks {
    std::uint32_t masks[256][8];
    constexpr DotMasks() : masks{} {
        for (int glyph = 0; glyph < 256; ++glyph) {
            for (int bit = 0; bit < 8; ++bit) {
                masks[glyph][bit] = (glyph & (0x80 >> bit)) ? 0xFFFFFFFFu : 0u;
            }
        }
    }
};
constexpr DotMasks kDotMasks;

// Everything a text scan line needs that is the same for the whole picture.
class TextScan {
public:
    TextScan(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame)
        : video_(video), adapter_(video.adapter()), egaClass_(video.egaClass()),
          geometry_(textGeometry(video)), origin_(textOrigin(video)) {
        const bool hasAc = video.hasAttributeController();
        const int cellWidth = geometry_.cellWidth;
        if (hasAc) {
            blinkEnabled_ = (video.attribute[0x10] & 0x08) != 0;
            lineGraphics_ = (video.attribute[0x10] & 0x04) != 0;
            monoAttributes_ = (video.attribute[0x10] & 0x02) != 0;
        } else {
            blinkEnabled_ = (video.modeSelect & 0x20) != 0;
            lineGraphics_ = adapter_ == Adapter::mda;
            monoAttributes_ = adapter_ == Adapter::mda;
        }
        displayOn_ = !hasAc || (video.attributeIndex & 0x20) != 0;
        blinkOn_ = (frame / 16) % 2 == 0;  // characters: 32-frame period
        const bool cursorOn = (frame / 8) % 2 == 0;  // cursor: 16-frame period
        cursorStart_ = video.crtc[0x0A] & 0x1F;
        cursorEnd_ = video.crtc[0x0B] & 0x1F;
        cursorVisible_ = !(video.crtc[0x0A] & 0x20) && cursorOn;
        cursorLocation_ = (video.crtc[0x0E] << 8) | video.crtc[0x0F];
        underlineRow_ = egaClass_ ? (video.crtc[0x14] & 0x1F) : 12;
        for (int i = 0; i < 16; ++i) palette_[i] = textColour(video, monochromeMonitor, i);
        if (!displayOn_) {
            overscan_ = adapter_ == Adapter::ega ? egaColour(video.attribute[0x11])
                                                 : dacColour(video, video.attribute[0x11]);
        }
        // Font: the adapter's plane 2 (character map select in sequencer 03h), or the ROM.
        const std::uint8_t mapSelect = video.sequencer[3];
        mapA_ = ((mapSelect >> 3) & 4) | ((mapSelect >> 2) & 3);
        mapB_ = ((mapSelect >> 2) & 4) | (mapSelect & 3);
        linePixels_.resize(static_cast<std::size_t>((geometry_.columns + 2) * cellWidth));
    }

    int width() const { return geometry_.columns * geometry_.cellWidth; }
    int height() const { return geometry_.lines; }

    void line(int y, std::uint32_t* row) {
        const int w = width();
        if (!displayOn_) {
            std::fill(row, row + w, overscan_);
            return;
        }
        static constexpr std::uint32_t kBlockOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                                          0x2000, 0x6000, 0xA000, 0xE000};
        const auto& fontPlane = video_.planes[2];
        const int cellWidth = geometry_.cellWidth;
        const int rowLine = y + origin_.presetRow;
        const int charRow = rowLine / geometry_.charHeight;
        const int lineInChar = rowLine % geometry_.charHeight;
        const int fetchColumns = geometry_.columns + 2;
        const bool cursorLine = cursorVisible_ && lineInChar >= cursorStart_ && lineInChar <= cursorEnd_;
        const bool underlineLine = lineInChar == underlineRow_;
        const int rowAddress = origin_.start + charRow * geometry_.pitch + origin_.bytePan;
        for (int c = 0; c < fetchColumns; ++c) {
            const int address = (rowAddress + c) & 0xFFFF;
            const std::uint32_t byteOffset = (static_cast<std::uint32_t>(address) * 2) & 0xFFFF;
            const std::uint8_t ch = video_.planes[0][byteOffset];
            const std::uint8_t attr = video_.planes[1][(byteOffset + 1) & 0xFFFF];
            std::uint8_t glyph;
            if (egaClass_) {
                const int map = (attr & 0x08) ? mapA_ : mapB_;
                glyph = fontPlane[(kBlockOffset[map] + ch * 32u + static_cast<std::uint32_t>(lineInChar)) & 0xFFFF];
            } else if (adapter_ == Adapter::cga) {
                glyph = kRomFont8x8[ch * 8 + lineInChar];
            } else {
                glyph = kRomFont8x14[ch * 14 + lineInChar];
            }
            int fg = attr & 0x0F;
            int bg = attr >> 4;
            if (blinkEnabled_) {
                bg &= 7;
                if ((attr & 0x80) && !blinkOn_) glyph = 0;
            }
            if (monoAttributes_) {
                // Monochrome attributes: reverse video, underline, intensity.
                if ((attr & 0x77) == 0x70) {
                    fg = 0;
                    bg = 7 | (bg & 8);
                } else {
                    if ((attr & 0x07) == 0x01 && underlineLine) glyph = 0xFF;
                    fg = (attr & 0x07) ? (7 | (attr & 8)) : 0;
                    bg = 0;  // only reverse video lights a monochrome cell's background
                }
            }
            if (cursorLine && address == cursorLocation_) glyph = 0xFF;
            const std::uint32_t fgColour = palette_[fg];
            const std::uint32_t bgColour = palette_[bg];
            const std::uint32_t diff = fgColour ^ bgColour;
            const std::uint32_t* masks = kDotMasks.masks[glyph];
            std::uint32_t* out = &linePixels_[static_cast<std::size_t>(c * cellWidth)];
            for (int bit = 0; bit < 8; ++bit) out[bit] = bgColour ^ (diff & masks[bit]);
            if (cellWidth == 9) {
                const bool repeat = lineGraphics_ && ch >= 0xC0 && ch <= 0xDF;
                out[8] = (repeat && (glyph & 1)) ? fgColour : bgColour;
            }
        }
        std::copy_n(linePixels_.begin() + origin_.pixelShift, w, row);
    }

private:
    const VideoAdapter& video_;
    Adapter adapter_;
    bool egaClass_;
    TextGeometry geometry_;
    TextOrigin origin_;
    bool blinkEnabled_ = false, lineGraphics_ = false, monoAttributes_ = false;
    bool displayOn_ = true, blinkOn_ = true, cursorVisible_ = false;
    int cursorStart_ = 0, cursorEnd_ = 0, cursorLocation_ = 0, underlineRow_ = 0;
    std::uint32_t palette_[16] = {};
    std::uint32_t overscan_ = 0;
    int mapA_ = 0, mapB_ = 0;
    std::vector<std::uint32_t> linePixels_;
};

void scanOutMode13h(const VideoAdapter& video, bool monochromeMonitor, int firstLine, int lastLine,
                    Picture& picture) {
    std::uint32_t lookup[256];
    for (int i = 0; i < 256; ++i) {
        lookup[i] = monochromeMonitor ? grey(dacColour(video, i)) : dacColour(video, i);
    }
    const auto end = static_cast<std::uint32_t>(lastLine) * 320;
    for (auto i = static_cast<std::uint32_t>(firstLine) * 320; i < end; ++i) {
        picture.pixels[i] = lookup[video.planes[i & 3][i]];
    }
}

// Makes lines [firstLine, firstLine + lineCount) of the picture; the whole picture, sized
// afresh, when `whole` is set or the picture's size is not the display's.
void scan(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame, int firstLine,
          int lineCount, bool whole, Picture& picture) {
    auto fit = [&](int width, int height) {
        if (picture.width != width || picture.height != height ||
            picture.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
            whole = true;
        }
        if (whole) {
            picture.width = width;
            picture.height = height;
            picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            firstLine = 0;
            lineCount = height;
        }
        firstLine = std::clamp(firstLine, 0, height);
        return std::clamp(firstLine + std::max(lineCount, 0), firstLine, height);
    };
    if (video.mode13h) {
        const int lastLine = fit(320, 200);
        scanOutMode13h(video, monochromeMonitor, firstLine, lastLine, picture);
        return;
    }
    TextScan text(video, monochromeMonitor, frame);
    const int lastLine = fit(text.width(), text.height());
    for (int y = firstLine; y < lastLine; ++y) {
        text.line(y, &picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)]);
    }
}

}  // namespace

Picture scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame) {
    Picture picture;
    scanOut(video, monochromeMonitor, frame, picture);
    return picture;
}

void scanOut(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame,
             Picture& picture) {
    scan(video, monochromeMonitor, frame, 0, 0, true, picture);
}

void scanOutLines(const VideoAdapter& video, bool monochromeMonitor, std::uint64_t frame,
                  int firstLine, int lineCount, Picture& picture) {
    scan(video, monochromeMonitor, frame, firstLine, lineCount, false, picture);
}

}  // namespace qx2
