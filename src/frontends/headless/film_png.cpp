#include "frontends/headless/film_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qx2 {
namespace {

// The picture's colours in order of first appearance and each pixel's index among them; false
// when there are more than 256.
bool paletteOf(const Picture& picture, std::vector<std::uint32_t>& colours,
               std::vector<std::uint8_t>& indices) {
    colours.clear();
    const std::size_t count = picture.pixels.size();
    indices.resize(count);
    if (count == 0) return true;
    // A small open-addressed table from colour to index.
    constexpr std::size_t kSlots = 1024;
    std::array<std::uint32_t, kSlots> keys{};
    std::array<std::int16_t, kSlots> values;
    values.fill(-1);
    const auto indexOf = [&](std::uint32_t colour, std::uint8_t& index) {
        std::size_t slot = ((colour * 2654435761u) >> 22) & (kSlots - 1);
        while (values[slot] >= 0 && keys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
        if (values[slot] < 0) {
            if (colours.size() == 256) return false;
            keys[slot] = colour;
            values[slot] = static_cast<std::int16_t>(colours.size());
            colours.push_back(colour);
        }
        index = static_cast<std::uint8_t>(values[slot]);
        return true;
    };
    const std::size_t width =
        picture.width > 0 && count % static_cast<std::size_t>(picture.width) == 0
            ? static_cast<std::size_t>(picture.width)
            : count;
    const std::uint32_t* pixels = picture.pixels.data();
    std::uint8_t* out = indices.data();
    for (std::size_t start = 0; start < count; start += width) {
        const std::uint32_t* row = pixels + start;
        std::uint8_t* rowOut = out + start;
        // Lines repeat the one above more often than not (glyphs' empty lines, blank rows).
        if (start > 0 && std::memcmp(row, row - width, width * sizeof *row) == 0) {
            std::memcpy(rowOut, rowOut - width, width);
            continue;
        }
        // Text alternates between two colours, a cell's foreground and background: the last two
        // seen skip the table.
        std::uint32_t last = row[0], other = row[0];
        std::uint8_t lastIndex = 0;
        if (!indexOf(last, lastIndex)) return false;
        std::uint8_t otherIndex = lastIndex;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t colour = row[x];
            if (colour != last) {
                if (colour == other) {
                    std::swap(last, other);
                    std::swap(lastIndex, otherIndex);
                } else {
                    std::uint8_t index = 0;
                    if (!indexOf(colour, index)) return false;
                    other = last;
                    otherIndex = lastIndex;
                    last = colour;
                    lastIndex = index;
                }
            }
            rowOut[x] = lastIndex;
        }
    }
    return true;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void appendChunk(std::string& out, const char (&type)[5], std::string_view data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

// The scan lines of `pixels`, each filtered as PNG's filter `filter` (1: sub, 2: up) with its
// filter byte first, into `out`.
void filterLines(const FilmPixels& pixels, std::vector<std::uint8_t>& out) {
    const std::size_t bytesPerPixel = pixels.indexed ? 1 : 3;
    const std::size_t stride = static_cast<std::size_t>(pixels.width) * bytesPerPixel;
    const auto height = static_cast<std::size_t>(pixels.height);
    // Rows of a monitor picture repeat the row above more often than not: "up" finds that in
    // palette images; RGB ones (gradients) do better with "sub".
    const std::uint8_t filter = pixels.indexed ? 2 : 1;
    out.resize((stride + 1) * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &pixels.bytes[y * stride];
        std::uint8_t* line = &out[y * (stride + 1)];
        line[0] = filter;
        ++line;
        if (filter == 2) {
            if (y == 0) {
                std::memcpy(line, row, stride);
            } else {
                const std::uint8_t* above = row - stride;
                for (std::size_t x = 0; x < stride; ++x) line[x] = static_cast<std::uint8_t>(row[x] - above[x]);
            }
        } else {
            for (std::size_t x = 0; x < std::min(bytesPerPixel, stride); ++x) line[x] = row[x];
            for (std::size_t x = bytesPerPixel; x < stride; ++x) {
                line[x] = static_cast<std::uint8_t>(row[x] - row[x - bytesPerPixel]);
            }
        }
    }
}

}  // namespace

void filmPixelsOf(const Picture& picture, FilmPixels& pixels) {
    pixels.width = picture.width;
    pixels.height = picture.height;
    pixels.indexed = paletteOf(picture, pixels.colours, pixels.bytes);
    if (pixels.indexed) return;
    pixels.colours.clear();
    pixels.bytes.resize(picture.pixels.size() * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        pixels.bytes[3 * i] = static_cast<std::uint8_t>(picture.pixels[i] >> 16);
        pixels.bytes[3 * i + 1] = static_cast<std::uint8_t>(picture.pixels[i] >> 8);
        pixels.bytes[3 * i + 2] = static_cast<std::uint8_t>(picture.pixels[i]);
    }
}

FilmDeflater::FilmDeflater() : stream_(std::make_unique<z_stream>()) {}

FilmDeflater::~FilmDeflater() {
    if (ready_) deflateEnd(stream_.get());
}

bool FilmDeflater::compress(const FilmPixels& pixels, std::string& imageData) {
    imageData.clear();
    filterLines(pixels, filtered_);
    z_stream& stream = *stream_;
    if (!ready_) {
        stream = {};
        if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return false;
        ready_ = true;
    } else if (deflateReset(&stream) != Z_OK) {
        return false;
    }
    out_.resize(deflateBound(&stream, static_cast<uLong>(filtered_.size())));
    stream.next_in = filtered_.data();
    stream.avail_in = static_cast<uInt>(filtered_.size());
    stream.next_out = out_.data();
    stream.avail_out = static_cast<uInt>(out_.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
    imageData.assign(reinterpret_cast<const char*>(out_.data()), stream.total_out);
    return true;
}

std::string filmPng(const FilmPixels& pixels, std::string_view imageData) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    std::string png;
    png.reserve(8 + 25 + 12 + 3 * pixels.colours.size() + 12 + imageData.size() + 12);
    png.assign(kSignature, 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(pixels.width));
    appendBigEndian(header, static_cast<std::uint32_t>(pixels.height));
    // 8 bits a sample, palette (3) or RGB (2), deflate, adaptive filters, no interlace.
    header += std::string{8, static_cast<char>(pixels.indexed ? 3 : 2), 0, 0, 0};
    appendChunk(png, "IHDR", header);
    if (pixels.indexed) {
        std::string palette;
        for (const std::uint32_t colour : pixels.colours) {
            palette.push_back(static_cast<char>(colour >> 16));
            palette.push_back(static_cast<char>(colour >> 8));
            palette.push_back(static_cast<char>(colour));
        }
        appendChunk(png, "PLTE", palette);
    }
    appendChunk(png, "IDAT", imageData);
    appendChunk(png, "IEND", {});
    return png;
}

std::string FilmPngEncoder::encode(const Picture& picture) {
    filmPixelsOf(picture, pixels_);
    // Pixels as the last picture's (only its colours changed) compress as they did then.
    if (lastImageData_.empty() || !pixels_.sameLayout(last_)) {
        if (!deflater_.compress(pixels_, lastImageData_)) return {};
        std::swap(last_, pixels_);
    } else {
        last_.colours = pixels_.colours;
    }
    return filmPng(last_, lastImageData_);
}

}  // namespace qx2
