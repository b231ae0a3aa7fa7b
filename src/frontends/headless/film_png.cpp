#include "frontends/headless/film_png.h"

#include <zlib.h>

#include <array>
#include <utility>

namespace qx2 {
namespace {

// The picture's colours in order of first appearance and each pixel's index among them; false
// when there are more than 256.
bool paletteOf(const Picture& picture, std::vector<std::uint32_t>& colours,
               std::vector<std::uint8_t>& indices) {
    colours.clear();
    indices.resize(picture.pixels.size());
    // A small open-addressed table from colour to index; runs of one colour skip it.
    constexpr std::size_t kSlots = 1024;
    std::array<std::uint32_t, kSlots> keys{};
    std::array<std::int16_t, kSlots> values;
    values.fill(-1);
    std::uint32_t last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t colour = picture.pixels[i];
        if (!haveLast || colour != last) {
            std::size_t slot = ((colour * 2654435761u) >> 22) & (kSlots - 1);
            while (values[slot] >= 0 && keys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
            if (values[slot] < 0) {
                if (colours.size() == 256) return false;
                keys[slot] = colour;
                values[slot] = static_cast<std::int16_t>(colours.size());
                colours.push_back(colour);
            }
            last = colour;
            lastIndex = static_cast<std::uint8_t>(values[slot]);
            haveLast = true;
        }
        indices[i] = lastIndex;
    }
    return true;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void appendChunk(std::string& out, const char (&type)[5], const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    appendBigEndian(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

// The scan lines, each filtered as PNG's filter `filter` (1: sub, 2: up) with its filter byte
// first, deflated quickly; empty when zlib has no memory.
std::string imageData(const std::vector<std::uint8_t>& pixels, std::size_t stride, int height,
                      int filter, int bytesPerPixel) {
    std::vector<std::uint8_t> filtered((stride + 1) * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* row = &pixels[y * stride];
        std::uint8_t* out = &filtered[y * (stride + 1)];
        out[0] = static_cast<std::uint8_t>(filter);
        const auto bpp = static_cast<std::size_t>(bytesPerPixel);
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const std::uint8_t before = filter == 2 ? (above ? above[x] : 0) : (x >= bpp ? row[x - bpp] : 0);
            out[1 + x] = static_cast<std::uint8_t>(row[x] - before);
        }
    }
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return {};
    std::string compressed(deflateBound(&stream, static_cast<uLong>(filtered.size())), '\0');
    stream.next_in = filtered.data();
    stream.avail_in = static_cast<uInt>(filtered.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return {};
    return compressed;
}

}  // namespace

std::string FilmPngEncoder::encode(const Picture& picture) {
    const bool indexed = paletteOf(picture, colours_, pixels_);
    if (!indexed) {
        colours_.clear();
        pixels_.resize(picture.pixels.size() * 3);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            pixels_[3 * i] = static_cast<std::uint8_t>(picture.pixels[i] >> 16);
            pixels_[3 * i + 1] = static_cast<std::uint8_t>(picture.pixels[i] >> 8);
            pixels_[3 * i + 2] = static_cast<std::uint8_t>(picture.pixels[i]);
        }
    }
    // Pixels as the last picture's (only its colours changed) compress as they did then.
    if (indexed != lastIndexed_ || picture.width != lastWidth_ || picture.height != lastHeight_ ||
        pixels_ != lastPixels_ || lastImageData_.empty()) {
        const std::size_t stride = static_cast<std::size_t>(picture.width) * (indexed ? 1 : 3);
        // Rows of a monitor picture repeat the row above more often than not: "up" finds that.
        lastImageData_ = imageData(pixels_, stride, picture.height, indexed ? 2 : 1, indexed ? 1 : 3);
        if (lastImageData_.empty()) return {};
        lastIndexed_ = indexed;
        lastWidth_ = picture.width;
        lastHeight_ = picture.height;
        std::swap(lastPixels_, pixels_);
    }

    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    std::string png(kSignature, 8);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(picture.width));
    appendBigEndian(header, static_cast<std::uint32_t>(picture.height));
    // 8 bits a sample, palette (3) or RGB (2), deflate, adaptive filters, no interlace.
    header += std::string{8, static_cast<char>(indexed ? 3 : 2), 0, 0, 0};
    appendChunk(png, "IHDR", header);
    if (indexed) {
        std::string palette;
        for (const std::uint32_t colour : colours_) {
            palette.push_back(static_cast<char>(colour >> 16));
            palette.push_back(static_cast<char>(colour >> 8));
            palette.push_back(static_cast<char>(colour));
        }
        appendChunk(png, "PLTE", palette);
    }
    appendChunk(png, "IDAT", lastImageData_);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace qx2
