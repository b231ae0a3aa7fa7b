/*
 * Checks the picture-file tool from single conversions up to whole commands. Most tests build
 * pictures or records in memory, write them to a private directory, run a command in-process or
 * call the functions beneath it, then read the result back and compare it with what went in. Lossy
 * paths are held to an error limit, and colours the DAC can show must return exactly. Failing
 * commands must also leave their directory as it was. The device test alone starts the built
 * program through a shell. No test relies on another's files, so their order is free.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "common/child_process.h"
#include "picfile_fixture.h"
#include "picture_file.h"
#include "png_io.h"
#include "quantise.h"

namespace {

namespace fs = std::filesystem;
using namespace qx2::pic;
using namespace qx2::pic::testing;

// A true-colour test card: gradients, a disc and bars, many more than 256 colours.
std::vector<std::uint8_t> testCard(int width, int height) {
  // Widening to size_t before multiplying keeps the byte count from overflowing int for large
  // cards.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Everything is drawn in fractions of the width and height, so cards of different sizes show
      // the same picture. The scaling test relies on this when it compares a shrunken card with
      // one drawn small.
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const bool disc = std::hypot(u - 0.6, v - 0.5) < 0.25;
      p[0] = static_cast<std::uint8_t>(disc ? 230 : 255 * u);
      p[1] = static_cast<std::uint8_t>(disc ? 180 : 255 * v);
      // Sixteen vertical bars alternate between 40 and 200 in blue. At width 320 a bar is 20
      // pixels wide: x = 19 falls in bar 0 and x = 20 in bar 1.
      p[2] = static_cast<std::uint8_t>((x * 16 / width) % 2 == 0 ? 40 : 200);
    }
  }
  return rgb;
}

// Mean absolute difference per colour channel, on the 0 to 255 scale. The image has four bytes a
// pixel and the reference three, so alpha is left out. The reference sets the number of pixels: it
// must not be empty, and the image must be at least as large.
double meanError(const RgbaImage& a, const std::vector<std::uint8_t>& rgb) {
  double sum = 0;
  for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
    for (std::size_t c = 0; c < 3; ++c) sum += std::abs(a.rgba[p * 4 + c] - rgb[p * 3 + c]);
  }
  return sum / static_cast<double>(rgb.size());
}

// The first palette byte and the first pixel differ from the fill around them, so a record read
// from a wrong offset does not compare equal. The pixels use exactly two indices, mark and mark +
// 1, which is the count the list test expects.
PictureRecord markedRecord(std::uint8_t mark) {
  PictureRecord r;
  r.palette.fill(static_cast<std::uint8_t>(mark % 64));
  r.pixels.fill(mark);
  r.palette[0] = 1;
  r.pixels[0] = static_cast<std::uint8_t>(mark + 1);
  return r;
}

TEST(PictureFileLayout, RecordsFollowEachOtherWithoutHeader) {
  const std::vector<PictureRecord> records = {markedRecord(10), markedRecord(20), markedRecord(30)};
  const auto bytes = serialisePictures(records);
  ASSERT_EQ(bytes.size(), 3 * kRecordBytes);
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A record is 768 palette bytes and then 64,000 pixels, 64,768 in all. The checks take both
    // ends of each part: bytes 0 and 3 of the palette, the first pixel right behind it, and the
    // last byte before the next record.
    const std::size_t at = recordOffset(i);
    EXPECT_EQ(bytes[at], 1) << "palette of record " << i;
    EXPECT_EQ(bytes[at + 3], records[i].palette[3]);
    EXPECT_EQ(bytes[at + kPaletteBytes], records[i].pixels[0]) << "first pixel of record " << i;
    EXPECT_EQ(bytes[at + kRecordBytes - 1], records[i].pixels.back()) << "last pixel of record " << i;
  }
  // Six records of 64,768 bytes.
  EXPECT_EQ(recordOffset(6), 388'608u);
  EXPECT_EQ(parsePictureFile(bytes).records, records);
}

TEST(PictureFileLayout, CutOffTailIsCountedNotParsed) {
  auto bytes = serialisePictures({markedRecord(5), markedRecord(6)});
  // Leaves one whole record and 64,668 bytes of the second. The incomplete one must not turn up as
  // a record, but its length is reported.
  bytes.resize(bytes.size() - 100);
  const PictureFile file = parsePictureFile(bytes);
  ASSERT_EQ(file.records.size(), 1u);
  EXPECT_EQ(file.records[0], markedRecord(5));
  EXPECT_EQ(file.trailingBytes, kRecordBytes - 100);
}

TEST(DacConversion, RoundsToNearest) {
  struct Case {
    int v8, v6;
  };
  // The values sit next to rounding borders: 2 * 63 / 255 is 0.49 and gives 0, 3 gives 0.74 and so
  // 1, and 128 gives 31.6 and so 32. Plain truncation would fail on 3 and 128.
  for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{128, 32}, Case{255, 63}}) {
    EXPECT_EQ(toDac(static_cast<std::uint8_t>(c.v8)), c.v6) << c.v8;
  }
  for (const Case c : {Case{0, 0}, Case{4, 1}, Case{130, 32}, Case{255, 63}}) {
    EXPECT_EQ(fromDac(static_cast<std::uint8_t>(c.v6)), c.v8) << c.v6;
  }
  // Widening to 8 bits and going back loses nothing for the 64 DAC values. The exact tests depend
  // on this.
  for (int v = 0; v <= 63; ++v) EXPECT_EQ(toDac(fromDac(static_cast<std::uint8_t>(v))), v);
}

TEST(PackUnpack, TrueColourRoundTripStaysWithinQuantisationError) {
  TempDir dir;
  const auto card = testCard(kWidth, kHeight);
  writePng(dir / "card.png", kWidth, kHeight, PNG_FORMAT_RGB, card);
  ASSERT_EQ(run({"pack", (dir / "out.dat").string(), (dir / "card.png").string()}).status, 0);
  EXPECT_EQ(fs::file_size(dir / "out.dat"), kRecordBytes);
  const auto r = run({"unpack", (dir / "out.dat").string(), (dir / "pics").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const RgbaImage back = readPng(dir / "pics" / "picture-00.png");
  ASSERT_EQ(back.width, kWidth);
  ASSERT_EQ(back.height, kHeight);
  // The card has far more colours than 256 entries can hold, so some error is unavoidable; on
  // average a channel may be off by less than 6 steps of 255.
  EXPECT_LT(meanError(back, card), 6.0);
  const auto record = parsePictureFile(readFileBytes(dir / "out.dat")).records.at(0);
  EXPECT_LE(*std::max_element(record.palette.begin(), record.palette.end()), kMaxDacValue);
  // The wipe leaves entry 0 on screen: no colour the picture uses is darker in every channel.
  const auto darker = [&](std::size_t i) {
    // True when entry i is above entry 0 in no channel and below it in at least one. Against (0,
    // 0, 10), the colour (0, 0, 9) is darker, but (1, 0, 9) is not, and neither is an equal
    // colour.
    bool some = false;
    for (std::size_t c = 0; c < 3; ++c) {
      if (record.palette[i * 3 + c] > record.palette[c]) return false;
      some = some || record.palette[i * 3 + c] < record.palette[c];
    }
    return some;
  };
  for (std::size_t i = 1; i < 256; ++i) {
    // Entries that no pixel uses are passed over, since they do not appear in the picture.
    if (std::find(record.pixels.begin(), record.pixels.end(), i) != record.pixels.end()) {
      EXPECT_FALSE(darker(i)) << "entry " << i << " is darker than entry 0";
    }
  }
  // At the top left corner the card is (0, 0, 40), so entry 0 should have next to no red or green,
  // though it may keep some blue.
  EXPECT_LE(record.palette[0] + record.palette[1], 4) << "the card's darkest corner has hardly any red or green";
}

TEST(PackUnpack, FewColoursOnTheDacGridComeBackExactly) {
  // Colours that a 6-bit DAC can show survive packing and unpacking unchanged.
  TempDir dir;
  std::vector<std::uint8_t> rgb(kPixelBytes * 3);
  for (std::size_t p = 0; p < kPixelBytes; ++p) {
    // Bands 0 to 15 give red 0 to 60 and green 63 down to 18, all within 6 bits. With two blues,
    // split at row 100, the picture has 32 colours, so there is room for each in the palette and
    // no reason to merge any.
    const int band = static_cast<int>((p % kWidth) / 20);  // 16 vertical bands
    rgb[p * 3 + 0] = fromDac(static_cast<std::uint8_t>(band * 4));
    rgb[p * 3 + 1] = fromDac(static_cast<std::uint8_t>(63 - band * 3));
    rgb[p * 3 + 2] = fromDac(static_cast<std::uint8_t>(p / kWidth < 100 ? 10 : 50));
  }
  writePng(dir / "bands.png", kWidth, kHeight, PNG_FORMAT_RGB, rgb);
  std::ostringstream packWarnings;
  packPictures(dir / "out.dat", {dir / "bands.png"}, PackOptions{}, {}, packWarnings);
  std::ostringstream warnings;
  ASSERT_EQ(unpackPictures(dir / "out.dat", dir / "pics", warnings), 1);
  // The differences are whole numbers, so a sum of exactly 0.0 means that no channel of any pixel
  // changed.
  EXPECT_EQ(meanError(readPng(dir / "pics" / "picture-00.png"), rgb), 0.0);
}

TEST(PackUnpack, AcceptsPaletteGreyAndAlphaPictures) {
  TempDir dir;
  // Palette PNG: four colours in quarters.
  std::array<std::uint8_t, 768> colours{};
  // An entry takes three bytes, so entry 1 starts at byte 3 and entry 2 at byte 6. Entry 0 and the
  // unused ones stay black from the zero initialisation.
  colours[3] = 255;                    // 1: red
  colours[7] = 255;                    // 2: green
  colours[9] = colours[10] = colours[11] = 255;  // 3: white
  std::vector<std::uint8_t> indices(kPixelBytes);
  // Columns 0 to 79 get index 0, and so on up to 3 for columns 240 to 319.
  for (std::size_t p = 0; p < kPixelBytes; ++p) indices[p] = static_cast<std::uint8_t>((p % kWidth) / 80);
  writePng(dir / "palette.png", kWidth, kHeight, PNG_FORMAT_RGB_COLORMAP, indices, colours.data(), 256);
  // Grey PNG: a ramp.
  std::vector<std::uint8_t> grey(kPixelBytes);
  // Runs from 0 at the left edge to 255 at x = 319. These are 256 greys, but the DAC has 64 levels
  // a channel, so the check further down allows a distance of 8.
  for (std::size_t p = 0; p < kPixelBytes; ++p) grey[p] = static_cast<std::uint8_t>((p % kWidth) * 255 / 319);
  writePng(dir / "grey.png", kWidth, kHeight, PNG_FORMAT_GRAY, grey);
  // RGBA PNG: white, left half opaque, right half fully transparent.
  std::vector<std::uint8_t> rgba(kPixelBytes * 4, 255);
  for (std::size_t p = 0; p < kPixelBytes; ++p) rgba[p * 4 + 3] = (p % kWidth) < 160 ? 255 : 0;
  writePng(dir / "alpha.png", kWidth, kHeight, PNG_FORMAT_RGBA, rgba);

  // The order of the inputs sets the numbers of the unpacked files: the palette picture is 00, the
  // grey one 01 and the one with alpha 02.
  const auto r = run({"pack", (dir / "out.dat").string(), (dir / "palette.png").string(), (dir / "grey.png").string(),
                      (dir / "alpha.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ostringstream warnings;
  ASSERT_EQ(unpackPictures(dir / "out.dat", dir / "pics", warnings), 3);

  const RgbaImage pal = readPng(dir / "pics" / "picture-00.png");
  const auto pixel = [](const RgbaImage& im, int x, int y, int c) {
    return static_cast<int>(im.rgba[(static_cast<std::size_t>(y) * im.width + x) * 4 + static_cast<std::size_t>(c)]);
  };
  EXPECT_EQ(pixel(pal, 100, 50, 0), 255);  // red quarter
  EXPECT_EQ(pixel(pal, 100, 50, 1), 0);
  EXPECT_EQ(pixel(pal, 300, 50, 2), 255);  // white quarter

  const RgbaImage g = readPng(dir / "pics" / "picture-01.png");
  for (int x : {0, 100, 200, 319}) {
    EXPECT_NEAR(pixel(g, x, 10, 0), grey[static_cast<std::size_t>(x)], 8) << x;
    // Red and blue must agree exactly even where the level itself is slightly off, or the grey
    // would take on a tint.
    EXPECT_EQ(pixel(g, x, 10, 0), pixel(g, x, 10, 2)) << "grey stays grey at " << x;
  }

  const RgbaImage a = readPng(dir / "pics" / "picture-02.png");
  EXPECT_EQ(pixel(a, 10, 10, 0), 255);  // opaque white
  EXPECT_EQ(pixel(a, 300, 10, 0), 0);   // transparent part composited over black
  // A record has no alpha, so what was transparent comes back as opaque black.
  EXPECT_EQ(pixel(a, 300, 10, 3), 255);
}

TEST(PackUnpack, ScaleResizesOtherSizes) {
  TempDir dir;
  const auto card = testCard(640, 400);
  writePng(dir / "big.png", 640, 400, PNG_FORMAT_RGB, card);
  const auto r = run({"pack", "--scale", (dir / "out.dat").string(), (dir / "big.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(fs::file_size(dir / "out.dat"), kRecordBytes);
  std::ostringstream warnings;
  unpackPictures(dir / "out.dat", dir / "pics", warnings);
  // The reference is the card drawn directly at the target size. The limit is looser than in the
  // unscaled test because resampling adds its own error to that of quantising.
  EXPECT_LT(meanError(readPng(dir / "pics" / "picture-00.png"), testCard(kWidth, kHeight)), 10.0);
}

TEST(Resample, KeepsFlatColourAndIgnoresTransparentColour) {
  RgbaImage image{100, 60, std::vector<std::uint8_t>(100 * 60 * 4)};
  // The left 50 of 100 columns are opaque and the right 50 fully transparent. Widened to 320, the
  // border falls at x = 160.
  for (std::size_t p = 0; p < 100 * 60; ++p) {
    const bool left = p % 100 < 50;
    image.rgba[p * 4 + 0] = left ? 200 : 0;
    image.rgba[p * 4 + 1] = left ? 100 : 255;  // hidden colour under full transparency
    image.rgba[p * 4 + 2] = left ? 50 : 0;
    image.rgba[p * 4 + 3] = left ? 255 : 0;
  }
  const RgbaImage out = resample(image, kWidth, kHeight);
  const auto at = [&](int x, int y, int c) { return out.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4 + static_cast<std::size_t>(c)]; };
  EXPECT_EQ(at(20, 100, 0), 200);
  EXPECT_EQ(at(20, 100, 1), 100);
  EXPECT_EQ(at(20, 100, 3), 255);
  EXPECT_EQ(at(300, 100, 3), 0);
  EXPECT_EQ(at(300, 100, 1), 0);  // the hidden green does not bleed in
  // Column 158 lies just inside the opaque half, where a filter can reach across the border. If
  // colours were averaged without regard to alpha, the hidden 255 would pull green above 100.
  EXPECT_EQ(at(158, 100, 1), 100) << "edge colour comes from the opaque side only";
}

TEST(ListAndUnpack, ReportCutOffRecordAndSkipIt) {
  TempDir dir;
  PictureRecord three;  // pixels use indices 0, 1 and 7
  three.pixels[1] = 1;
  three.pixels[2] = 7;
  auto bytes = serialisePictures({three, markedRecord(9)});
  // Keeps the first record whole and 1000 bytes of the second, so the leftover starts at offset
  // 64768.
  bytes.resize(kRecordBytes + 1000);
  writeBytes(dir / "cut.dat", bytes);

  const RunResult list = run({"list", (dir / "cut.dat").string()});
  // A cut-off tail brings a warning and not a failure: both commands still handle the complete
  // record and return 0.
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "  0  offset         0  colours used   3\n");
  EXPECT_NE(list.err.find("warning"), std::string::npos);
  EXPECT_NE(list.err.find("1000 bytes at offset 64768"), std::string::npos) << list.err;

  const RunResult unpack = run({"unpack", (dir / "cut.dat").string(), (dir / "pics").string()});
  EXPECT_EQ(unpack.status, 0);
  EXPECT_NE(unpack.err.find("warning"), std::string::npos);
  // The whole listing is compared, so a file made from the incomplete second record would show.
  // With one name expected, the order of iteration does not matter.
  EXPECT_EQ(std::vector<std::string>({"picture-00.png"}), [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "pics")) names.push_back(e.path().filename().string());
    return names;
  }());
}

TEST(ListAndUnpack, OffsetsOfSeveralRecords) {
  TempDir dir;
  writeBytes(dir / "three.dat", serialisePictures({markedRecord(1), markedRecord(2), markedRecord(3)}));
  const RunResult list = run({"list", (dir / "three.dat").string()});
  EXPECT_EQ(list.status, 0);
  // Offsets grow by 64,768 a record. The spacing of the columns is part of the expected text.
  EXPECT_EQ(list.out,
            "  0  offset         0  colours used   2\n"
            "  1  offset     64768  colours used   2\n"
            "  2  offset    129536  colours used   2\n");
  EXPECT_EQ(list.err, "");
}

// Every bad input: a one-line error, a non-zero status, and no file left behind.
TEST(BadInput, FailsCleanlyAndLeavesNoOutput) {
  struct Case {
    const char* name;
    // A function and not a fixed list, because the paths depend on a directory that is made afresh
    // for each case.
    std::function<std::vector<std::string>(const TempDir&)> args;
    const char* message;  // part of the expected error line
  };
  const std::vector<Case> cases = {
      {"not a PNG", [](const TempDir& d) { return std::vector<std::string>{"pack", (d / "out.dat").string(), (d / "text.png").string()}; }, "not a PNG"},
      {"unreadable input", [](const TempDir& d) { return std::vector<std::string>{"pack", (d / "out.dat").string(), (d / "missing.png").string()}; }, "cannot open"},
      {"wrong size", [](const TempDir& d) { return std::vector<std::string>{"pack", (d / "out.dat").string(), (d / "small.png").string()}; }, "needs 320x200"},
      {"bad picture after a good one", [](const TempDir& d) { return std::vector<std::string>{"pack", (d / "out.dat").string(), (d / "good.png").string(), (d / "text.png").string()}; }, "not a PNG"},
      {"truncated PNG", [](const TempDir& d) { return std::vector<std::string>{"pack", (d / "out.dat").string(), (d / "cut.png").string()}; }, "bad PNG"},
      {"empty list", [](const TempDir& d) { return std::vector<std::string>{"pack", (d / "out.dat").string()}; }, "no input pictures"},
      {"no output", [](const TempDir&) { return std::vector<std::string>{"pack"}; }, "no output file"},
      {"unknown option", [](const TempDir& d) { return std::vector<std::string>{"pack", "--fast", (d / "out.dat").string(), (d / "good.png").string()}; }, "unknown option"},
      {"unknown command", [](const TempDir&) { return std::vector<std::string>{"squeeze"}; }, "unknown command"},
      {"unpack missing file", [](const TempDir& d) { return std::vector<std::string>{"unpack", (d / "none.dat").string(), (d / "out").string()}; }, "cannot open"},
      {"unpack empty file", [](const TempDir& d) { return std::vector<std::string>{"unpack", (d / "empty.dat").string(), (d / "out").string()}; }, "no complete picture"},
      {"unpack without directory", [](const TempDir& d) { return std::vector<std::string>{"unpack", (d / "empty.dat").string()}; }, "needs"},
      {"list missing file", [](const TempDir& d) { return std::vector<std::string>{"list", (d / "none.dat").string()}; }, "cannot open"},
      {"list directory", [](const TempDir& d) { return std::vector<std::string>{"list", d.path().string()}; }, "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The unnamed stream is destroyed at the end of the statement, which writes the text out and
    // closes the file before the command reads it.
    std::ofstream(dir / "text.png") << "this is a letter, not a picture\n";
    writeBytes(dir / "empty.dat", {});
    writePng(dir / "small.png", 32, 20, PNG_FORMAT_RGB, std::vector<std::uint8_t>(32 * 20 * 3, 90));
    writePng(dir / "good.png", kWidth, kHeight, PNG_FORMAT_RGB, testCard(kWidth, kHeight));
    auto good = readFileBytes(dir / "good.png");
    // Half of a valid PNG still has its signature and header, so it gets past the checks on kind
    // and size and fails later, while its data is being decoded.
    good.resize(good.size() / 2);
    writeBytes(dir / "cut.png", good);
    // Taken after the inputs are written and before the command runs, so any difference afterwards
    // is the command's doing, be it an output, a directory or a temporary file.
    const auto before = dir.names();

    const RunResult r = run(c.args(dir));
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind("qx2-pic: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one line end: one error line, with no usage text or second message after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.names(), before) << "a file was left behind";
  }
}

TEST(BadInput, FailedPackKeepsTheOldFile) {
  TempDir dir;
  writeBytes(dir / "vga.dat", serialisePictures({markedRecord(4)}));
  std::ofstream(dir / "text.png") << "not a picture";
  // The output path already holds a good file. As the pack fails, its bytes must be the same as
  // before, and the listing shows that no temporary file stays beside it.
  const RunResult r = run({"pack", (dir / "vga.dat").string(), (dir / "text.png").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(readFileBytes(dir / "vga.dat"), serialisePictures({markedRecord(4)}));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"text.png", "vga.dat"}));
}

// Run as root in a mount namespace of its own: packing into a device writes into it, and the
// device stays a device (nothing of the machine's /dev is touched). The program runs as itself:
// a forked copy of this process may not quantise.
TEST(Outputs, PackingIntoADeviceLeavesItADevice) {
  TempDir dir;
  writePng(dir / "good.png", kWidth, kHeight, PNG_FORMAT_RGB, testCard(kWidth, kHeight));
  fs::create_directory(dir / "dev");
  const auto pack = [&](const std::string& out) {
    // The paths are in single quotes for the shell. Normal output is dropped, and the error text
    // goes to a file that is read back below.
    const std::string command = std::string("'") + QX2_PIC_PROGRAM + "' pack '" + out + "' '" +
                                (dir / "good.png").string() + "' >/dev/null 2>'" + (dir / "errors").string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(dir / "errors");
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // system returns a wait status, not an exit code. A program ended by a signal gives -1, which
    // counts as a failure for null and for full alike.
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors);
  };
  // The callback gathers its findings as text and returns them, and the assertions are made out
  // here: an empty report means success, and a skip is told apart first.
  const std::string report = qx2::test::withPrivateDevices((dir / "dev").string(), [&](const std::string& d) {
    std::string problems;
    const auto null = pack(d + "/null");
    if (null.first != 0) problems += "pack into null: " + null.second;
    const auto full = pack(d + "/full");
    // Writes to a full device fail with "No space left on device". Seeing that very error shows
    // that the data went to the device itself; a pack that put a new file in its place would have
    // succeeded.
    if (full.first == 0 || full.second.find("No space left on device") == std::string::npos) {
      problems += "pack into full: " + full.second;
    }
    problems += qx2::test::changedDevices(d);
    return problems;
  });
  if (qx2::test::isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

TEST(CommandLine, HelpAndUsage) {
  const RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("pack"), std::string::npos);
  // The help must state the size of a record, 64,768 bytes.
  EXPECT_NE(help.out.find("64,768"), std::string::npos);
  // With no arguments the usage goes to the error stream and the status is not zero, whereas help
  // that was asked for goes to normal output with status 0.
  const RunResult none = run({});
  EXPECT_NE(none.status, 0);
  EXPECT_NE(none.err.find("usage"), std::string::npos);
}

}  // namespace
