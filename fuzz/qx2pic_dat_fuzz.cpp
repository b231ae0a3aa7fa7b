// qx2-pic's picture-file reading: `list` and `unpack` of any .dat. The input's first two bytes
// give the file's length in 64-byte units (up to 4 MB), the rest, repeated, fills it: a small
// input stands for a file of whole records (64,768 bytes each). Only up to four records are
// unpacked, each becoming a PNG.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "commands.h"
#include "fuzz_support.h"
#include "picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t length = ((std::size_t{data[0]} << 8) | data[1]) * 64;
    const std::filesystem::path& directory = qx2::fuzz::scratchDirectory();
    const std::filesystem::path file = directory / "pictures.dat";
    qx2::fuzz::writeFile(file, qx2::fuzz::tiled(data + 2, size - 2, length));
    const qx2::pic::MenuItems menu = {" Lantern on the cliff", " Meadow at dusk", " Chrome and checkers"};

    std::ostringstream out, warnings;
    try {
        qx2::pic::listPictures(file, out, warnings, menu);
        if (out.str().empty()) qx2::fuzz::fail("list printed nothing for a file it accepted");
    } catch (const qx2::pic::ToolError& error) {
        if (length >= qx2::pic::kRecordBytes) qx2::fuzz::fail("list refused a file of whole records");
    }
    if (length <= 4 * qx2::pic::kRecordBytes) {
        const std::filesystem::path outDir = directory / "unpacked";
        try {
            const int written = qx2::pic::unpackPictures(file, outDir, warnings);
            if (static_cast<std::size_t>(written) != length / qx2::pic::kRecordBytes) {
                qx2::fuzz::fail("unpack wrote another number of pictures than the file holds");
            }
        } catch (const qx2::pic::ToolError&) {
            if (length >= qx2::pic::kRecordBytes) qx2::fuzz::fail("unpack refused a file of whole records");
        }
        std::error_code ignored;
        std::filesystem::remove_all(outDir, ignored);
    }
    return 0;
}
