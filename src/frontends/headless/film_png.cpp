#include "frontends/headless/film_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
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
    appendBigEndian(
        out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

// Scan lines in a band that is compressed on its own: a text row's worth.
constexpr std::size_t kBandLines = 16;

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
                for (std::size_t x = 0; x < stride; ++x)
                    line[x] = static_cast<std::uint8_t>(row[x] - above[x]);
            }
        } else {
            for (std::size_t x = 0; x < std::min(bytesPerPixel, stride); ++x) line[x] = row[x];
            for (std::size_t x = bytesPerPixel; x < stride; ++x) {
                line[x] = static_cast<std::uint8_t>(row[x] - row[x - bytesPerPixel]);
            }
        }
    }
}

// zlib's memory for one band at a time, kept by each thread from band to band (rather than
// taken from and given back to the heap for each): the same requests come in the same order
// for every band, so each gets the block it had in the band before.
class BandMemory {
  public:
    void rewind() { next_ = 0; }
    void* take(std::size_t bytes) {
        if (next_ == blocks_.size()) blocks_.emplace_back();
        Block& block = blocks_[next_++];
        if (block.size < bytes) {
            block.data = std::make_unique<unsigned char[]>(bytes);
            block.size = bytes;
        }
        return block.data.get();
    }

  private:
    struct Block {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
    };
    std::vector<Block> blocks_;
    std::size_t next_ = 0;
};

voidpf takeBandMemory(voidpf memory, uInt items, uInt size) {
    try {
        return static_cast<BandMemory*>(memory)->take(std::size_t{items} * size);
    } catch (const std::bad_alloc&) {
        return Z_NULL;
    }
}

void keepBandMemory(voidpf, voidpf) {}

// Deflates one band on its own, from a fresh state (so the bytes depend on the band's bytes
// only), ending on a byte boundary so that the bands can follow each other.
bool deflateBand(const std::uint8_t* bytes, std::size_t length, std::string& out) {
    thread_local BandMemory memory;
    memory.rewind();
    z_stream stream{};
    stream.zalloc = takeBandMemory;
    stream.zfree = keepBandMemory;
    stream.opaque = &memory;
    // A band is a few thousand bytes: a small hash table does as well as the default one.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 5, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Into a buffer of the thread's own, so that the band's string is allocated only when it
    // must grow.
    thread_local std::vector<unsigned char> buffer;
    buffer.resize(deflateBound(&stream, static_cast<uLong>(length)) + 16);
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    const bool done = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    out.assign(reinterpret_cast<const char*>(buffer.data()), stream.total_out);
    deflateEnd(&stream);
    return done;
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

void filterFilmImage(const FilmPixels& pixels, FilmImageData& image) {
    image.zlib.clear();
    filterLines(pixels, image.filtered);
    const std::size_t lineBytes =
        static_cast<std::size_t>(pixels.width) * (pixels.indexed ? 1 : 3) + 1;
    image.bandBytes = lineBytes * kBandLines;
    const std::size_t bandCount = (image.filtered.size() + image.bandBytes - 1) / image.bandBytes;
    image.bands.resize(bandCount);
    image.adlers.resize(bandCount);
    image.asBefore.assign(bandCount, false);
}

bool deflateNewBands(FilmImageData& image, const FilmImageData* before) {
    const std::size_t total = image.filtered.size();
    const bool comparable = before && before->bandBytes == image.bandBytes;
    for (std::size_t band = 0; band < image.bands.size(); ++band) {
        const std::size_t start = band * image.bandBytes;
        const std::size_t length = std::min(image.bandBytes, total - start);
        const std::uint8_t* bytes = image.filtered.data() + start;
        image.asBefore[band] =
            comparable && band < before->bands.size() &&
            std::min(before->bandBytes, before->filtered.size() - start) == length &&
            std::memcmp(bytes, before->filtered.data() + start, length) == 0;
        if (image.asBefore[band]) continue;
        if (!deflateBand(bytes, length, image.bands[band])) return false;
        image.adlers[band] = static_cast<std::uint32_t>(
            adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(length)));
    }
    return true;
}

bool finishFilmImage(FilmImageData& image, const FilmImageData* before) {
    const std::size_t total = image.filtered.size();
    std::size_t size = 2 + 2 + 4;
    for (std::size_t band = 0; band < image.bands.size(); ++band) {
        if (image.asBefore[band]) {
            const std::size_t start = band * image.bandBytes;
            if (before->zlib.empty()) {
                // The picture before could not be compressed: nothing to take.
                const std::size_t length = std::min(image.bandBytes, total - start);
                if (!deflateBand(image.filtered.data() + start, length, image.bands[band]))
                    return false;
                image.adlers[band] = static_cast<std::uint32_t>(
                    adler32(adler32(0, nullptr, 0), image.filtered.data() + start,
                            static_cast<uInt>(length)));
            } else {
                image.bands[band] = before->bands[band];
                image.adlers[band] = before->adlers[band];
            }
        }
        size += image.bands[band].size();
    }
    // The zlib header (deflate, 32K window, fastest), the bands, a last empty block, and the
    // checksum of all the bytes.
    image.zlib.reserve(size);
    image.zlib.assign("\x78\x01", 2);
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t band = 0; band < image.bands.size(); ++band) {
        image.zlib += image.bands[band];
        const std::size_t start = band * image.bandBytes;
        adler = adler32_combine(adler, image.adlers[band],
                                static_cast<z_off_t>(std::min(image.bandBytes, total - start)));
    }
    image.zlib.append("\x03\x00", 2);
    appendBigEndian(image.zlib, static_cast<std::uint32_t>(adler));
    return true;
}

bool compressFilmImage(const FilmPixels& pixels, const FilmImageData* before,
                       FilmImageData& image) {
    filterFilmImage(pixels, image);
    if (deflateNewBands(image, before) && finishFilmImage(image, before)) return true;
    image.zlib.clear();
    return false;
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
    if (!compressFilmImage(pixels_, haveLast_ ? &last_ : nullptr, image_)) return {};
    std::swap(image_, last_);
    haveLast_ = true;
    return filmPng(pixels_, last_.zlib);
}

}  // namespace qx2
