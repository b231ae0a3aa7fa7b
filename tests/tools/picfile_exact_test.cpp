// Palette pictures pass through pack and unpack unchanged; previews show what the DAC shows.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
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

// A picture a quantiser would change: entry 0 is brown, not black; entries 10 and 11 hold the
// same colour and both are used; 164 colours in fine stripes that dithering would move.
PictureRecord stripesRecord() {
  // The palette bytes are taken modulo 64, so they stay in the DAC's range of 0 to 63. A larger
  // byte would make unpack warn and lose its high bits, and the round trip could not give the same
  // file back.
  PictureRecord r;
  for (std::size_t i = 0; i < 256; ++i) {
    r.palette[i * 3 + 0] = static_cast<std::uint8_t>((i * 37 + 21) % 64);
    r.palette[i * 3 + 1] = static_cast<std::uint8_t>((i * 11 + 5) % 64);
    r.palette[i * 3 + 2] = static_cast<std::uint8_t>((255 - i) % 64);
  }
  const std::uint8_t brown[3] = {40, 20, 5};
  std::copy(std::begin(brown), std::end(brown), r.palette.begin());
  // Copies entry 10 (bytes 30 to 32) over entry 11 (bytes 33 to 35). A packer that merged equal
  // colours would move pixels from one index to the other and change the file.
  std::copy_n(r.palette.begin() + 30, 3, r.palette.begin() + 33);
  for (std::size_t p = 0; p < kPixelBytes; ++p) {
    const std::size_t x = p % kWidth, y = p / kWidth;
    // Stripes are two pixels wide and three rows high. As 7 and 164 share no factor, stepping
    // through x and y reaches the whole range 0 to 163, entries 10 and 11 among them.
    r.pixels[p] = static_cast<std::uint8_t>(((x / 2) * 7 + (y / 3) * 13) % 164);
  }
  return r;
}

// Every 6-bit value in every channel, and all 256 entries used in noise.
PictureRecord noiseRecord() {
  PictureRecord r;
  // A channel moves on by 15 from one entry to the next. 15 is odd, so any 64 entries in a row
  // take that channel through all 64 values.
  for (std::size_t i = 0; i < kPaletteBytes; ++i) r.palette[i] = static_cast<std::uint8_t>((i * 5) % 64);
  std::uint32_t state = 12345;
  for (auto& pixel : r.pixels) {
    // The start value is fixed and unsigned arithmetic wraps, so the noise is the same on every
    // run. The pixel comes from the top byte because the low bits of such a generator repeat after
    // short periods.
    state = state * 1664525u + 1013904223u;
    pixel = static_cast<std::uint8_t>(state >> 24);
  }
  return r;
}

// Directory iteration has no fixed order, but pack stores pictures in the order of its arguments.
// The names carry a zero-padded number, as in picture-00.png, so sorting them as text restores the
// record order.
std::vector<std::string> sortedPngs(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RoundTrip, UnpackThenPackGivesBackTheSameFile) {
  struct Case {
    const char* name;
    std::optional<fs::path> file;  // a file of the build, or else `records`
    std::vector<PictureRecord> records;
  };
  const std::vector<Case> cases = {
      {"the build's vga.dat", fs::path(QX2_BUILT_VGA_DAT), {}},
      {"brown wipe, duplicate entries, 164 colours", std::nullopt, {stripesRecord()}},
      {"every DAC value, every entry", std::nullopt, {noiseRecord(), stripesRecord()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path original = c.file.value_or(dir / "f.dat");
    // The build's own file is read where it lies; the made-up records are first written into the
    // case's directory.
    if (!c.file) writeBytes(original, serialisePictures(c.records));
    const auto before = readFileBytes(original);

    const RunResult unpack = run({"unpack", original.string(), (dir / "pics").string()});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    // Silence matters here: a palette byte above 63 would bring a warning, and packing could not
    // restore it.
    EXPECT_EQ(unpack.err, "");
    std::vector<std::string> args = {"pack", (dir / "g.dat").string()};
    const auto pngs = sortedPngs(dir / "pics");
    args.insert(args.end(), pngs.begin(), pngs.end());
    const RunResult pack = run(args);
    ASSERT_EQ(pack.status, 0) << pack.err;
    // The count in the summary must equal the number of PNGs, so a picture that went through the
    // quantiser fails the case even if its bytes happened to come out the same.
    EXPECT_NE(pack.out.find("(" + std::to_string(pngs.size()) + " kept as they are, 0 quantised)"),
              std::string::npos)
        << pack.out;
    // Comparing whole files covers palettes, pixels and record order at once. EXPECT_TRUE keeps
    // the bytes themselves out of the failure message.
    EXPECT_TRUE(readFileBytes(dir / "g.dat") == before) << "the packed file differs";
  }
}

TEST(ExactPacking, PalettePngsKeepTheirIndicesAndOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> colormap;  // RGBA, 4 bytes an entry
    std::vector<std::uint8_t> dac;       // the palette expected in the record (RGB, 6-bit)
  };
  // A few 6-bit colours written the ways paint programs write them.
  const std::uint8_t six[4][3] = {{40, 20, 5}, {0, 0, 0}, {63, 63, 63}, {1, 32, 62}};
  std::vector<std::uint8_t> expanded, shifted, dac;
  for (const auto& colour : six) {
    for (std::uint8_t v : colour) {
      expanded.push_back(fromDac(v));
      // Shifting leaves the low two bits zero, so 63 becomes 252 here and 255 through fromDac.
      // Both spellings must pack to 63.
      shifted.push_back(static_cast<std::uint8_t>(v * 4));
      dac.push_back(v);
    }
    expanded.push_back(255);
    shifted.push_back(255);
  }
  std::vector<std::uint8_t> transparent = expanded;
  // Byte 15 is the alpha of entry 3 in the RGBA colormap. In the three-byte DAC palette the same
  // entry starts at byte 9, where its colour is replaced by black.
  transparent[3 * 4 + 3] = 0;  // entry 3 fully transparent: black
  std::vector<std::uint8_t> dacTransparent = dac;
  std::fill_n(dacTransparent.begin() + 9, 3, 0);
  std::vector<std::uint8_t> full(256 * 4, 255), dacFull(256 * 3);
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Colours repeat after 64 entries: entries 0, 64, 128 and 192 are all (0, 21, 42). They must
      // still keep their separate indices.
      const auto v = static_cast<std::uint8_t>((i + c * 21) % 64);
      full[i * 4 + c] = fromDac(v);
      dacFull[i * 3 + c] = v;
    }
  }
  const std::vector<Case> cases = {
      {"4 entries as unpack writes them", expanded, dac},
      {"4 entries shifted left by two", shifted, dac},
      {"a transparent entry", transparent, dacTransparent},
      {"256 entries", full, dacFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto entries = static_cast<png_uint_32>(c.colormap.size() / 4);
    std::vector<std::uint8_t> indices(kPixelBytes);
    for (std::size_t p = 0; p < kPixelBytes; ++p) {
      // The remainder keeps indices below the colormap's size. Each row starts three further on
      // than the one above, so swapped or shifted rows show up.
      indices[p] = static_cast<std::uint8_t>((p % kWidth + 3 * (p / kWidth)) % entries);
    }
    writePng(dir / "in.png", kWidth, kHeight, PNG_FORMAT_RGBA_COLORMAP, indices, c.colormap.data(), entries);
    std::ostringstream warnings;
    const PackSummary summary = packPictures(dir / "out.dat", {dir / "in.png"}, PackOptions{}, {}, warnings);
    EXPECT_EQ(summary.exact, 1u);
    const PictureRecord record = parsePictureFile(readFileBytes(dir / "out.dat")).records.at(0);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), record.pixels.begin())) << "indices changed";
    EXPECT_EQ(std::vector<std::uint8_t>(record.palette.begin(), record.palette.begin() + c.dac.size()), c.dac);
    // With 4 entries this checks bytes 12 to 767; with 256 the range is empty and the check holds
    // by itself.
    EXPECT_TRUE(std::all_of(record.palette.begin() + c.dac.size(), record.palette.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << "entries the PNG does not have are black";
  }
}

TEST(ExactPacking, PalettesTheDacCannotShowAreQuantised) {
  TempDir dir;
  // 8-bit 1, 2 and 3 stand for no 6-bit value.
  const std::vector<std::uint8_t> colormap = {0, 0, 0, 255, 1, 2, 3, 255, 255, 255, 255, 255};
  std::vector<std::uint8_t> indices(kPixelBytes);
  // The pixels use all three entries, including the one that 6 bits cannot express: 6-bit 0 is
  // 8-bit 0 and 6-bit 1 is already 4. That one entry sends the whole picture to the quantiser.
  for (std::size_t p = 0; p < kPixelBytes; ++p) indices[p] = static_cast<std::uint8_t>(p % 3);
  writePng(dir / "in.png", kWidth, kHeight, PNG_FORMAT_RGBA_COLORMAP, indices, colormap.data(), 3);
  std::ostringstream warnings;
  const PackSummary summary = packPictures(dir / "out.dat", {dir / "in.png"}, PackOptions{}, {}, warnings);
  EXPECT_EQ(summary.exact, 0u);
  EXPECT_EQ(summary.quantised, 1u);
}

TEST(Preview, PaletteBytesAbove63ShowAsTheDacShowsThem) {
  struct Case {
    std::uint8_t paletteByte;
    std::uint8_t preview;  // the 8-bit value in the unpacked PNG
  };
  // The low 6 bits decide: 100 is 64 + 36 and shows as 36, while 64 and 128 leave 0, and 127 and
  // 255 leave 63, which is full brightness.
  const Case cases[] = {{63, 255}, {64, 0}, {65, fromDac(1)}, {100, fromDac(36)}, {127, 255}, {128, 0}, {255, 255}};
  PictureRecord record;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    record.palette[i * 3] = cases[i].paletteByte;
    record.pixels[i] = static_cast<std::uint8_t>(i);
  }
  TempDir dir;
  // The blank record in front makes the odd one picture 1, so the exact match on the warning also
  // proves that the right picture is named and the blank one is not.
  writeBytes(dir / "odd.dat", serialisePictures({PictureRecord{}, record}));
  const RunResult r = run({"unpack", (dir / "odd.dat").string(), (dir / "pics").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, (dir / "odd.dat").string() +
                       ": warning: picture 1's palette holds bytes above 63; picture-01.png shows them as "
                       "the DAC does (their low 6 bits), and packing it stores those\n");
  PngReader png(dir / "pics" / "picture-01.png");
  const PngPicture picture = png.decode();
  // Must hold before the loop, which reads the red byte of each palette entry from the PNG's own
  // palette.
  ASSERT_TRUE(picture.indexed);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(picture.paletteRgba.at(i * 4), cases[i].preview) << "palette byte " << int{cases[i].paletteByte};
  }
}

}  // namespace
