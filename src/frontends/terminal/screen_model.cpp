#include "frontends/terminal/screen_model.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/cp437.h"
#include "platform/rom_fonts.h"
#include "platform/scanout.h"

namespace qx2::terminal {
namespace {

// Quadrant blocks by parts set: bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
constexpr char32_t kQuadrants[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

// Sextants by parts set: bits 0/1 top left/right, 2/3 middle, 4/5 bottom. Unicode leaves out
// the four patterns that older blocks already have.
char32_t sextant(int bits) {
    switch (bits) {
        case 0: return U' ';
        case 21: return U'\u258C';  // left column
        case 42: return U'\u2590';  // right column
        case 63: return U'\u2588';
        default:
            return static_cast<char32_t>(0x1FB00 + bits - 1 - (bits > 21 ? 1 : 0) -
                                         (bits > 42 ? 1 : 0));
    }
}

const std::uint8_t* romGlyphs(int height) {
    switch (height) {
        case 8: return kRomFont8x8;
        case 14: return kRomFont8x14;
        case 16: return kRomFont8x16;
        default: return nullptr;
    }
}

std::uint32_t dacRgb(const VideoAdapter& video, int index) {
    const auto& e = video.dac[static_cast<std::size_t>(index & video.pelMask & 0xFF)];
    return (static_cast<std::uint32_t>(dacTo8Bit(e[0])) << 16) |
           (static_cast<std::uint32_t>(dacTo8Bit(e[1])) << 8) | dacTo8Bit(e[2]);
}

// The font plane's offsets of the eight character maps (sequencer register 03h numbering).
constexpr std::uint32_t kMapOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                         0x2000, 0x6000, 0xA000, 0xE000};

void buildPicture(const VideoAdapter& video, bool monochromeMonitor, int columns, int rows,
                  ScreenModel& model) {
    const Picture picture = scanOut(video, monochromeMonitor, 0);
    model.resize(columns, rows);
    for (auto& cell : model.cells) cell = Cell{U' ', 0, 0, false};
    model.graphics = true;
    // Half cells are about square, so the 4:3 picture is 4 half cells wide for 3 high.
    int halfRows = rows * 2;
    int width = halfRows * 4 / 3;
    if (width > columns) {
        width = columns;
        halfRows = (width * 3 / 4) & ~1;
    }
    if (width <= 0 || halfRows <= 0) return;
    const int cellRows = halfRows / 2;
    model.pictureLeft = (columns - width) / 2;
    model.pictureTop = (rows - cellRows) / 2;
    model.pictureWidth = width;
    model.pictureHalfRows = halfRows;
    // Each half cell is the average of the pixels it covers.
    auto average = [&](int sx, int sy) {
        const int x0 = sx * picture.width / width;
        const int x1 = std::max(x0 + 1, (sx + 1) * picture.width / width);
        const int y0 = sy * picture.height / halfRows;
        const int y1 = std::max(y0 + 1, (sy + 1) * picture.height / halfRows);
        std::uint32_t r = 0, g = 0, b = 0, n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
                r += (p >> 16) & 0xFF;
                g += (p >> 8) & 0xFF;
                b += p & 0xFF;
                ++n;
            }
        }
        return ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
    };
    for (int cy = 0; cy < cellRows; ++cy) {
        for (int cx = 0; cx < width; ++cx) {
            Cell& cell = model.at(model.pictureLeft + cx, model.pictureTop + cy);
            cell.ch = U'\u2580';  // upper half block: foreground above, background below
            cell.fg = average(cx, cy * 2);
            cell.bg = average(cx, cy * 2 + 1);
        }
    }
}

}  // namespace

char32_t blockForGlyph(const std::uint8_t* rows, int height, BlockStyle style) {
    const int bands = style == BlockStyle::sextants ? 3 : 2;
    int bits = 0;
    for (int band = 0; band < bands; ++band) {
        const int y0 = band * height / bands;
        const int y1 = (band + 1) * height / bands;
        int left = 0, right = 0;
        for (int y = y0; y < y1; ++y) {
            left += __builtin_popcount(rows[y] & 0xF0u);
            right += __builtin_popcount(rows[y] & 0x0Fu);
        }
        const int area = 4 * (y1 - y0);
        if (area == 0) continue;
        if (left * 2 >= area) bits |= 1 << (band * 2);
        if (right * 2 >= area) bits |= 2 << (band * 2);
    }
    return style == BlockStyle::sextants ? sextant(bits) : kQuadrants[bits];
}

void buildScreen(const VideoAdapter& video, bool monochromeMonitor, int terminalColumns,
                 int terminalRows, BlockStyle style, ScreenModel& model) {
    // Reset field by field: the cells keep their storage from frame to frame.
    model.cursorVisible = false;
    model.cursorX = model.cursorY = 0;
    model.graphics = false;
    model.pictureLeft = model.pictureTop = model.pictureWidth = model.pictureHalfRows = 0;
    if (video.mode13h) {
        buildPicture(video, monochromeMonitor, terminalColumns, terminalRows, model);
        return;
    }
    const Adapter adapter = video.adapter();
    const bool egaClass = video.egaClass();
    const bool hasAc = video.hasAttributeController();

    const TextGeometry geometry = textGeometry(video);
    const int charHeight = geometry.charHeight;
    const int columns = geometry.columns;
    const int lines = geometry.lines;
    const int cellWidth = geometry.cellWidth;
    const int rows = std::max(1, lines / charHeight);
    const int pitch = geometry.pitch;
    model.resize(columns, rows);

    // Scrolling, as the scan-out places the picture, to the nearest whole cell.
    const TextOrigin shown = textOrigin(video);
    const int offsetX = shown.bytePan * cellWidth + shown.pixelShift;
    const int rowShift = (shown.presetRow + charHeight / 2) / charHeight;
    const int columnShift = (offsetX + cellWidth / 2) / cellWidth;
    const int origin = shown.start + rowShift * pitch + columnShift;

    bool blinkEnabled, monoAttributes;
    if (hasAc) {
        blinkEnabled = (video.attribute[0x10] & 0x08) != 0;
        monoAttributes = (video.attribute[0x10] & 0x02) != 0;
    } else {
        blinkEnabled = (video.modeSelect & 0x20) != 0;
        monoAttributes = adapter == Adapter::mda;
    }
    const bool displayOn = !hasAc || (video.attributeIndex & 0x20) != 0;
    if (!displayOn) {
        const std::uint32_t overscan = video.hasDac() ? dacRgb(video, video.attribute[0x11]) : 0;
        for (auto& cell : model.cells) cell = Cell{U' ', overscan, overscan, false};
        return;
    }
    std::uint32_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = textColour(video, monochromeMonitor, i);

    // Which codes of the two selectable maps differ from the ROM's glyphs.
    const std::uint8_t* rom = romGlyphs(charHeight);
    const std::uint8_t mapSelect = video.sequencer[3];
    const int mapA = ((mapSelect >> 3) & 4) | ((mapSelect >> 2) & 3);
    const int mapB = ((mapSelect >> 2) & 4) | (mapSelect & 3);
    const auto& font = video.planes[2];
    std::array<std::array<bool, 256>, 2> redefined{};
    if (egaClass && rom) {
        for (int m = 0; m < 2; ++m) {
            const std::uint32_t base = kMapOffset[m == 0 ? mapA : mapB];
            for (int code = 0; code < 256; ++code) {
                redefined[m][code] = std::memcmp(&font[base + static_cast<std::uint32_t>(code) * 32u],
                                                 rom + code * charHeight,
                                                 static_cast<std::size_t>(charHeight)) != 0;
            }
        }
    }

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int address = (origin + r * pitch + c) & 0xFFFF;
            const std::uint32_t byteOffset = (static_cast<std::uint32_t>(address) * 2) & 0xFFFF;
            const std::uint8_t code = video.planes[0][byteOffset];
            const std::uint8_t attr = video.planes[1][(byteOffset + 1) & 0xFFFF];
            int fg = attr & 0x0F;
            int bg = attr >> 4;
            if (blinkEnabled) bg &= 7;  // blinking characters are drawn steady
            Cell& cell = model.at(c, r);
            if (monoAttributes) {
                if ((attr & 0x77) == 0x70) {
                    fg = 0;
                    bg = 7 | (bg & 8);
                } else {
                    cell.underline = (attr & 0x07) == 0x01;
                    fg = (attr & 0x07) ? (7 | (attr & 8)) : 0;
                    bg = blinkEnabled ? 0 : (attr & 0x80 ? 8 : 0);
                }
            }
            cell.fg = palette[fg];
            cell.bg = palette[bg];
            const int map = (attr & 0x08) ? 0 : 1;
            if (redefined[map][code]) {
                const std::uint32_t base = kMapOffset[map == 0 ? mapA : mapB];
                cell.ch = blockForGlyph(&font[base + code * 32u], charHeight, style);
            } else {
                cell.ch = cp437::toUnicode(code);
            }
        }
    }

    // The hardware cursor, where it falls on the screen.
    const int cursorStart = video.crtc[0x0A] & 0x1F;
    const int cursorEnd = video.crtc[0x0B] & 0x1F;
    const int location = (video.crtc[0x0E] << 8) | video.crtc[0x0F];
    const int relative = location - origin;
    if (!(video.crtc[0x0A] & 0x20) && cursorStart <= cursorEnd && cursorStart < charHeight &&
        relative >= 0 && pitch > 0) {
        const int row = relative / pitch;
        const int column = relative % pitch;
        if (row < rows && column < columns) {
            model.cursorVisible = true;
            model.cursorX = column;
            model.cursorY = row;
        }
    }
}

DriverPoint pointerToDriver(const ScreenModel& model, int x, int y, int cellPixelWidth,
                            int cellPixelHeight, int driverWidth, int driverHeight) {
    const long kWidth = std::max(1, driverWidth), kHeight = std::max(1, driverHeight);
    const bool pixels = cellPixelWidth > 0 && cellPixelHeight > 0;
    const int cw = pixels ? cellPixelWidth : 1;
    const int ch = pixels ? cellPixelHeight : 1;
    // The area the driver's screen covers, in the units of x and y.
    long left = 0, top = 0, width = model.width, height = model.height;
    if (model.graphics) {
        left = model.pictureLeft;
        top = model.pictureTop;
        width = model.pictureWidth;
        height = model.pictureHalfRows / 2;
    }
    left *= cw;
    top *= ch;
    width *= cw;
    height *= ch;
    if (width <= 0 || height <= 0) return {0, 0};
    const long px = std::clamp<long>(x - left, 0, width - 1);
    const long py = std::clamp<long>(y - top, 0, height - 1);
    return {static_cast<int>(px * kWidth / width), static_cast<int>(py * kHeight / height)};
}

}  // namespace qx2::terminal
