// Renders the arrow pointer over text at a few sub-cell offsets, each into a PNG file of the
// screen around the pointer (enlarged 4x), for a look by eye. Usage: arrow_pointer_pngs [dir]
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/scanout.h"
#include "pointer/mouse.h"
#include "pointer_machine.h"

namespace {

// Expects width * height * 3 bytes in red, green, blue order with no padding between rows. Returns
// false when the file cannot be opened, libpng fails or the close fails.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here and setjmp then returns nonzero, so one
    // branch cleans up for all of them. The null tests come first because png_jmpbuf needs a valid
    // png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, &rgb[static_cast<std::size_t>(y * width * 3)]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

// The part of the picture from (left, top), `width` x `height` screen pixels, scaled by 4.
std::vector<std::uint8_t> crop(const qx2::Picture& picture, int left, int top, int width, int height) {
    constexpr int kScale = 4;
    // Each screen pixel becomes 4 x 4 output pixels of three bytes.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * kScale * kScale * 3));
    std::size_t o = 0;
    for (int y = 0; y < height * kScale; ++y) {
        for (int x = 0; x < width * kScale; ++x) {
            // Integer division repeats the source pixel: output columns 0 to 3 read `left`, 4 to 7
            // read `left + 1`.
            const int sx = left + x / kScale;
            const int sy = top + y / kScale;
            // Only the right and bottom edges are tested, with dark grey filling what lies beyond
            // them, so the caller must pass a left and top that are not negative.
            const std::uint32_t p = (sx < picture.width && sy < picture.height)
                                        ? picture.pixels[static_cast<std::size_t>(sy * picture.width + sx)]
                                        : 0x303030;
            rgb[o++] = static_cast<std::uint8_t>(p >> 16);
            rgb[o++] = static_cast<std::uint8_t>(p >> 8);
            rgb[o++] = static_cast<std::uint8_t>(p);
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    // The directory has to exist already, since fopen creates only the file.
    const std::string directory = argc > 1 ? argv[1] : "/tmp";
    struct Shot {
        const char* name;
        qx2::Adapter adapter;
        int x, y;
    };
    // Positions are driver pixels, always 8 to a column even where the screen shows 9 dots;
    // vertically they are scan lines, 16 to a VGA row and 14 to an EGA row.
    const Shot shots[] = {
        {"vga-s0-y0", qx2::Adapter::vga, 8 * 10, 16 * 4},
        {"vga-s3-y7", qx2::Adapter::vga, 8 * 10 + 3, 16 * 4 + 7},
        {"vga-s5-y15", qx2::Adapter::vga, 8 * 10 + 5, 16 * 4 + 15},
        {"vga-s7-y9", qx2::Adapter::vga, 8 * 10 + 7, 16 * 4 + 9},
        {"vga-last-cell", qx2::Adapter::vga, 79 * 8 + 2, 24 * 16 + 4},
        {"ega-s4-y13", qx2::Adapter::ega, 8 * 10 + 4, 14 * 4 + 13},
    };
    int failures = 0;
    for (const Shot& shot : shots) {
        // A new machine for each shot keeps one pointer's changes to cells and glyphs out of the
        // next picture.
        qx2::pointer_test::PointerMachine pc(qx2::testing::personalityFor(shot.adapter));
        qx2::Machine& machine = pc.machine;
        static const char kText[] = "THE HOLLOW LANTERN #2  read me, move me, click me  ";
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                const std::uint32_t at = 0xB8000u + static_cast<std::uint32_t>((row * 80 + column) * 2);
                // Each row starts 7 characters further into the text, so neighbouring rows differ
                // under the arrow. The - 1 keeps the terminating zero out of the cycle.
                machine.writeByte(at, static_cast<std::uint8_t>(kText[(row * 7 + column) % (sizeof kText - 1)]));
                machine.writeByte(at + 1, row % 2 ? 0x1F : 0x4E);
            }
        }
        qx2::mouseInit();
        machine.moveMouse(shot.x, shot.y);
        machine.enter(0);
        const qx2::Picture picture = qx2::scanOut(machine.video(), false, 0);
        // Nine dots for a 720-pixel picture, eight for 640.
        const int cellWidth = picture.width / 80;
        const int charHeight = qx2::mouseState.charHeight;
        // The cut starts one cell before the pointer's and stops at the screen's edge. In the
        // last-cell shot it starts at column 78, so three of its five columns are grey.
        const int left = (qx2::mouseState.column >= 1 ? qx2::mouseState.column - 1 : 0) * cellWidth;
        const int top = (qx2::mouseState.row >= 1 ? qx2::mouseState.row - 1 : 0) * charHeight;
        const int width = 5 * cellWidth;
        const int height = 5 * charHeight;
        const std::string path = directory + "/qx2-arrow-" + shot.name + ".png";
        // The factor 4 must match kScale in crop, or the rows would be read at the wrong offsets.
        if (writePng(path, width * 4, height * 4, crop(picture, left, top, width, height))) {
            std::printf("%s (pointer at pixel %d,%d, cell %d,%d)\n", path.c_str(), shot.x, shot.y,
                        qx2::mouseState.column, qx2::mouseState.row);
        } else {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            // A failed file does not stop the remaining shots; it only turns the exit status to 1.
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
