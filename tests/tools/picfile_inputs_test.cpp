// Untrusted inputs: PNG headers are checked before anything is decoded, and only regular files
// are read.
#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "picfile_fixture.h"
#include "picture_file.h"
#include "png_io.h"

namespace {

namespace fs = std::filesystem;
using namespace qx2::pic;
using namespace qx2::pic::testing;

// PNG stores its integers with the most significant byte first: 30000 is written as 00 00 75 30.
// The shift has to be signed, as the loop ends when it drops to -8.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Builds a chunk as length, type, data and CRC. The length counts the data alone, while the CRC
// covers type and data, so those two are joined in one buffer first. Empty data, as for IEND,
// gives length 0 and a CRC over the four letters.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  putBigEndian(out, static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A valid PNG header claiming width x height, with a few bytes of pixel data: tens of bytes
// on disk, gigabytes if trusted.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height, std::uint8_t colourType) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian(header, width);
  putBigEndian(header, height);
  // After the size come bit depth 8, the colour type, and zeros for compression, filter and
  // interlace method.
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  putChunk(out, "IHDR", header);
  // Colour type 3 needs a palette ahead of the pixel data; two entries, black and white, are
  // enough.
  if (colourType == 3) putChunk(out, "PLTE", {0, 0, 0, 255, 255, 255});
  std::vector<std::uint8_t> raw(16, 0);
  // compress takes the buffer's capacity in size and puts the real length there, so the vector is
  // cut to that length before it becomes the IDAT chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  ::compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  putChunk(out, "IDAT", packed);
  putChunk(out, "IEND", {});
  return out;
}

TEST(PngSize, CheckedBeforeAnythingIsDecoded) {
  struct Case {
    std::uint32_t width, height;
    std::uint8_t colourType;  // 2 RGB, 3 palette
    bool scale;
    const char* message;
  };
  // Each bound is hit apart from the other: 20000x100 is just 2,000,000 pixels but has too long a
  // side, while 8000x8000 keeps its sides within 16384 and comes to 64,000,000 pixels. Without
  // --scale the message is about the required 320x200 instead. 4000x3000 is 12,000,000 pixels and
  // passes both bounds.
  const Case cases[] = {
      {30000, 30000, 2, false, "is 30000x30000, needs 320x200 (or use --scale)"},
      {30000, 30000, 3, false, "is 30000x30000, needs 320x200 (or use --scale)"},
      {321, 200, 2, false, "is 321x200, needs 320x200"},
      {30000, 30000, 2, true, "is 30000x30000; a picture may be at most 16384 pixels a side"},
      {20000, 100, 3, true, "is 20000x100; a picture may be at most 16384 pixels a side"},
      {8000, 8000, 2, true, "is 8000x8000; a picture may be at most 16384 pixels a side and 33,554,432 pixels in all"},
      // Within the bounds the claim is decoded, and the missing data found.
      {320, 200, 2, false, "Not enough image data"},
      {4000, 3000, 2, true, "Not enough image data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.scale ? " --scale" : ""));
    TempDir dir;
    writeBytes(dir / "claim.png", pngClaiming(c.width, c.height, c.colourType));
    std::vector<std::string> args = {"pack", (dir / "out.dat").string(), (dir / "claim.png").string()};
    // The option goes between the command and the output path.
    if (c.scale) args.insert(args.begin() + 1, "--scale");
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 matches at the start of the text only, so the error must begin with
    // the tool's name and the input's path.
    EXPECT_EQ(r.err.rfind("qx2-pic: " + (dir / "claim.png").string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.dat"));
  }
}

TEST(PngSize, ReadingFromMemoryHasTheSameBound) {
  // Here the bytes go straight to decodePng, with no file and no command line, and the bound must
  // come back as a ToolError. An exception of another type would leave the test and fail it.
  try {
    decodePng(pngClaiming(30000, 30000, 2), "claim");
    FAIL() << "a 30000x30000 claim was decoded";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("at most 16384 pixels a side"), std::string::npos) << e.what();
  }
}

TEST(FileKinds, OnlyRegularFilesAreRead) {
  struct Case {
    const char* name;
    std::string path;  // under the test's directory unless absolute
    const char* message;
  };
  const Case cases[] = {
      {"a character device", "/dev/zero", "is a character device, not a regular file"},
      {"a FIFO no one writes to", "fifo", "is a FIFO, not a regular file"},
      {"a directory", "dir", "is a directory"},
  };
  // A reader that opened these without looking at their kind would hang: opening a FIFO for
  // reading waits for a writer, and /dev/zero has no end. Each command gets each input in a new
  // directory, so mkfifo does not meet an existing name.
  for (const Case& c : cases) {
    for (const char* command : {"list", "unpack", "pack"}) {
      SCOPED_TRACE(std::string(command) + " of " + c.name);
      TempDir dir;
      ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
      fs::create_directory(dir / "dir");
      const std::string path = c.path[0] == '/' ? c.path : (dir / c.path).string();
      const std::string cmd = command;
      const RunResult r = cmd == "list"     ? run({"list", path})
                          : cmd == "unpack" ? run({"unpack", path, (dir / "out").string()})
                                            : run({"pack", (dir / "out.dat").string(), path});
      EXPECT_EQ(r.status, 1);
      // The whole error text is compared, so a second line or a different wording fails too.
      EXPECT_EQ(r.err, "qx2-pic: " + path + ": " + c.message + "\n");
      EXPECT_FALSE(fs::exists(dir / "out"));
      EXPECT_FALSE(fs::exists(dir / "out.dat"));
    }
  }
}

TEST(FileKinds, ALinkToAPictureFileIsFollowed) {
  TempDir dir;
  writeBytes(dir / "vga.dat", serialisePictures({PictureRecord{}}));
  // The kind that counts is that of the link's target. The blank record has index 0 in all its
  // pixels, hence one colour used.
  fs::create_symlink(dir / "vga.dat", dir / "link.dat");
  const RunResult r = run({"list", (dir / "link.dat").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "  0  offset         0  colours used   1\n");
}

}  // namespace
