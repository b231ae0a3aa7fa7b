// qx2-pic's PNG input: any bytes are decoded (a palette PNG keeping its indices, any other kind
// as RGBA) or refused with a ToolError, within the size bounds; a small picture that decodes is
// also packed (scaled to 320x200: resampled, quantised or kept exact) into a picture file.
// The chunks' checksums are made right first, so that a changed header or palette reaches the
// decoder instead of failing its checksum.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <vector>

#include <zlib.h>

#include "commands.h"
#include "fuzz_support.h"
#include "picture_file.h"
#include "png_io.h"

namespace {

// Packing quantises a 320x200 picture whatever the input: kept to small pictures so that the
// fuzzer spends its time in the decoder.
constexpr std::uint64_t kMaxPackedPixels = 64 * 64;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void fixChecksums(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const std::size_t length = bigEndian(&png[at]);
        if (length > png.size() - at - 12) break;
        const std::uint8_t* typeAndData = &png[at + 4];
        const auto crc = static_cast<std::uint32_t>(::crc32(0, typeAndData, static_cast<uInt>(length + 4)));
        std::uint8_t* stored = &png[at + 8 + length];
        for (int i = 0; i < 4; ++i) stored[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += length + 12;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    fixChecksums(bytes);
    std::uint64_t pixels = 0;
    try {
        qx2::pic::PngReader reader(bytes, "fuzz.png");
        const qx2::pic::PngPicture picture = reader.decode();
        if (picture.width <= 0 || picture.height <= 0) qx2::fuzz::fail("a decoded picture without size");
        pixels = std::uint64_t(picture.width) * std::uint64_t(picture.height);
        if (pixels > qx2::pic::kMaxPngPixels) qx2::fuzz::fail("a decoded picture beyond the bound");
        const qx2::pic::RgbaImage rgba = picture.toRgba();
        if (rgba.rgba.size() != pixels * 4) qx2::fuzz::fail("RGBA of the wrong size");
        if (picture.indexed && picture.indices.size() != pixels) qx2::fuzz::fail("indices of the wrong size");
    } catch (const qx2::pic::ToolError&) {
        return 0;
    }
    if (pixels > kMaxPackedPixels) return 0;
    const std::filesystem::path& directory = qx2::fuzz::scratchDirectory();
    const std::filesystem::path input = directory / "input.png";
    const std::filesystem::path output = directory / "packed.dat";
    qx2::fuzz::writeFile(input, bytes);
    std::ostringstream warnings;
    qx2::pic::PackOptions options;
    options.scale = true;
    try {
        qx2::pic::packPictures(output, {input}, options, {}, warnings);
        if (std::filesystem::file_size(output) != qx2::pic::kRecordBytes) qx2::fuzz::fail("a packed file of the wrong size");
    } catch (const qx2::pic::ToolError&) {
        qx2::fuzz::fail("a PNG that decodes could not be packed");
    }
    return 0;
}
