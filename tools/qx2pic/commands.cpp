/*
 * Turns command-line arguments into one of three jobs on picture files and reports the outcome as
 * text and an exit status. Packing sends a PNG through the decoder, then either keeps its indices
 * and palette or quantises it, and gathers the records in memory before one write at the end.
 * Unpacking and listing go through the file with a single reused record; both start with
 * readFirstRecord, so their do-while loops begin with a record already loaded. Failures travel up
 * as exceptions and are printed in runCommandLine, while warnings go straight to the stream passed
 * in and do not change the status.
 */
#include "commands.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <new>
#include <system_error>

#include "palette_record.h"
#include "picture_file.h"
#include "picture_reader.h"
#include "png_io.h"
#include "quantise.h"

namespace qx2::pic {

namespace {

constexpr const char* kUsage =
    "usage: qx2-pic pack [--scale] OUT.dat IN.png...\n"
    "       qx2-pic unpack FILE.dat OUTDIR\n"
    "       qx2-pic list FILE.dat\n"
    "       qx2-pic --help | --version\n";

// The record size, picture size and PNG limits are typed out here by hand, so a change to
// kRecordBytes, kWidth or kHeight needs this text changed too.
constexpr const char* kHelp =
    "qx2-pic: makes and inspects picture files (vga.dat) for the VGA Art menu.\n"
    "\n"
    "A picture file is a plain run of 64,768-byte records, one per picture: 256 palette\n"
    "entries of red, green and blue as 6-bit VGA DAC values (0-63), then 320x200 pixels,\n"
    "top row first, one palette index each. Picture n starts at byte n x 64,768 and is shown\n"
    "by item n of the VGA Art menu, counted from 0. Palette entry 0 is also the colour the\n"
    "picture is wiped to when it is left.\n"
    "\n"
    "  pack [--scale] OUT.dat IN.png...\n"
    "      Writes the PNGs, in the order given, to OUT.dat. A 320x200 palette PNG whose\n"
    "      colours the DAC can show exactly (each 8-bit value either v x 4 or the value\n"
    "      unpack writes for a 6-bit v) is stored as it is: same indices, same palette order.\n"
    "      Any other PNG is quantised to 256 colours, the darkest becoming entry 0. PNGs must\n"
    "      be 320x200 unless --scale is given, which resizes them with a Lanczos filter (the\n"
    "      aspect ratio is not kept); no PNG may be larger than 16384 pixels a side and\n"
    "      33,554,432 pixels in all. Palette, grey, RGB and alpha PNGs are accepted;\n"
    "      transparent parts become black.\n"
    "  unpack FILE.dat OUTDIR\n"
    "      Writes picture-00.png, picture-01.png, ... as 8-bit palette PNGs into OUTDIR,\n"
    "      coloured as the DAC shows them. pack of these PNGs gives back the same file\n"
    "      (when its palette bytes are all 0-63; bytes above are reported).\n"
    "      A cut-off last record is reported and skipped.\n"
    "  list FILE.dat\n"
    "      Prints each record's number, byte offset and the number of colours its pixels use.\n"
    "\n"
    "pack and list warn when the file holds fewer pictures than the VGA Art menu has items,\n"
    "naming the items that will show nothing.\n"
    "\n"
    "Only regular files (or links to them) are read: a directory, device or FIFO is refused.\n"
    "\n"
    "An output file is replaced only once its new content is complete (keeping its mode), so\n"
    "a failed run leaves the old file as it was; a link's target gets the new content, a\n"
    "device or FIFO is written into, a directory is refused.\n";

// Call this after next() has returned false: until then trailingBytes() is still 0. The cut-off
// record starts where the whole ones end, so after 2 records the offset given is 129536.
std::string partialWarning(const std::filesystem::path& file, const PictureFileReader& reader) {
  return file.string() + ": warning: " + std::to_string(reader.trailingBytes()) +
         " bytes at offset " + std::to_string(recordOffset(reader.recordsRead())) +
         " are a cut-off record (records are " + std::to_string(kRecordBytes) +
         " bytes); skipped";
}

// Reads the first record; a file without one is an error.
void readFirstRecord(const std::filesystem::path& file, PictureFileReader& reader,
                     PictureRecord& record, std::ostream& warnings) {
  // On return the record is filled and recordsRead() is 1, which the callers' do-while loops rely
  // on. An empty file gives just the error; a file shorter than one record gives the cut-off
  // warning first, then the error.
  if (reader.next(record)) return;
  if (reader.trailingBytes() != 0) warnings << partialWarning(file, reader) << '\n';
  throw ToolError(file.string() + ": holds no complete picture");
}

std::string pictureName(std::size_t index) {
  std::string number = std::to_string(index);
  // Pads to two digits and leaves longer numbers alone: 7 gives picture-07.png, 123 gives
  // picture-123.png.
  if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
  return "picture-" + number + ".png";
}

std::string sizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool holdsBytesAbove63(const PictureRecord& record) {
  return std::any_of(record.palette.begin(), record.palette.end(),
                     [](std::uint8_t b) { return b > kMaxDacValue; });
}

PictureRecord packOne(const std::filesystem::path& input, const PackOptions& options,
                      PackSummary& summary) {
  PngReader png(input);
  const bool fullSize = png.width() == kWidth && png.height() == kHeight;
  // The reader knows the size from the PNG's header, so a picture of the wrong size is refused
  // before its pixels are decoded.
  if (!fullSize && !options.scale) {
    throw ToolError(input.string() + ": is " + sizeText(png.width(), png.height()) +
                    ", needs 320x200 (or use --scale)");
  }
  PngPicture picture = png.decode();
  // Tried first, with or without --scale: a palette picture that already fits keeps its palette
  // order, which quantising would not promise. A picture of another size gets nullopt here and
  // goes on to be resized.
  if (std::optional<PictureRecord> exact = exactRecord(picture)) {
    ++summary.exact;
    return *exact;
  }
  RgbaImage image = picture.indexed ? picture.toRgba() : std::move(picture.rgba);
  // Drops the decoded indices and palette, which are no longer needed, before resampling and
  // quantising ask for memory of their own.
  picture = PngPicture{};
  if (!fullSize) image = resample(image, kWidth, kHeight);
  compositeOverBlack(image);
  // The quantiser is given just the image, so the input's name is put in front of its message
  // here.
  try {
    PictureRecord record = quantiseToRecord(image);
    ++summary.quantised;
    return record;
  } catch (const ToolError& e) {
    throw ToolError(input.string() + ": " + e.what());
  }
}

}  // namespace

std::string missingPicturesWarning(const std::string& file, std::size_t pictures,
                                   const MenuItems& menu) {
  // Returning an empty string is the callers' sign that there is nothing to print; more pictures
  // than items is not worth a warning.
  if (pictures >= menu.size()) return {};
  std::string text = file + ": warning: " + plural(pictures, "picture") + " for the " +
                     plural(menu.size(), "item") + " of the VGA Art menu; " +
                     (menu.size() - pictures == 1 ? "this item" : "these items") +
                     " will show nothing:";
  // Picture numbers equal item positions, so the items without a picture are those from `pictures`
  // on. With 5 pictures and 7 items the loop names items 5 and 6, the first after a space and the
  // second after a comma.
  for (std::size_t i = pictures; i < menu.size(); ++i) {
    text += (i == pictures ? " \"" : ", \"") + menu[i] + "\" (picture " + std::to_string(i) + ")";
  }
  return text;
}

PackSummary packPictures(const std::filesystem::path& output,
                         const std::vector<std::filesystem::path>& inputs, const PackOptions& options,
                         const MenuItems& menu, std::ostream& warnings) {
  if (inputs.empty()) throw ToolError("pack: no input pictures given");
  PackSummary summary;
  std::vector<PictureRecord> records;
  records.reserve(inputs.size());
  // The records are collected before anything is written, so an input that fails leaves the output
  // file untouched. Running out of memory is turned into a ToolError here because this is the last
  // place that knows which input was being packed.
  for (const auto& input : inputs) {
    try {
      records.push_back(packOne(input, options, summary));
    } catch (const std::bad_alloc&) {
      throw ToolError(input.string() + ": out of memory");
    }
  }
  writeFileAtomically(output, serialisePictures(records));
  // Comes after the write because too few pictures is a warning, not a failure: the file is
  // complete and stays.
  const std::string missing = missingPicturesWarning(output.string(), records.size(), menu);
  if (!missing.empty()) warnings << missing << '\n';
  return summary;
}

int unpackPictures(const std::filesystem::path& file, const std::filesystem::path& outDir,
                   std::ostream& warnings) {
  PictureFileReader reader(file);
  // One record of 64,768 bytes is kept on the heap and filled again by each next(), so memory use
  // does not grow with the file's length.
  const auto record = std::make_unique<PictureRecord>();
  // Done before the directory is made, so a file without a complete picture leaves no empty
  // directory behind.
  readFirstRecord(file, reader, *record, warnings);
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  // Having the directory already is no error. The second test covers a path that exists but is
  // something else, even if no error code was set for it.
  if (ec || !std::filesystem::is_directory(outDir)) {
    throw ToolError(outDir.string() + ": cannot make directory" + (ec ? ": " + ec.message() : ""));
  }
  do {
    // next() has already counted the record in hand, so its zero-based number is one less than the
    // count.
    const std::size_t index = reader.recordsRead() - 1;
    const std::string name = pictureName(index);
    writeFileAtomically(outDir / name, encodeIndexedPng(record->pixels.data(), kWidth, kHeight,
                                                        expandPalette(*record)));
    // The PNG has been written by now; this just tells the user that packing it will not restore
    // the original bytes. A palette byte of 100, for example, is shown as 36 (100 & 63).
    if (holdsBytesAbove63(*record)) {
      warnings << file.string() << ": warning: picture " << index
               << "'s palette holds bytes above 63; " << name
               << " shows them as the DAC does (their low 6 bits), and packing it stores those\n";
    }
  } while (reader.next(*record));
  // The loop ends when next() returns false, and that call is what sets the number of trailing
  // bytes.
  if (reader.trailingBytes() != 0) warnings << partialWarning(file, reader) << '\n';
  return static_cast<int>(reader.recordsRead());
}

void listPictures(const std::filesystem::path& file, std::ostream& out, std::ostream& warnings,
                  const MenuItems& menu) {
  PictureFileReader reader(file);
  const auto record = std::make_unique<PictureRecord>();
  readFirstRecord(file, reader, *record, warnings);
  do {
    const std::size_t index = reader.recordsRead() - 1;
    out << std::setw(3) << index << "  offset " << std::setw(9) << recordOffset(index)
        << "  colours used " << std::setw(3) << coloursUsed(*record) << '\n';
  } while (reader.next(*record));
  if (reader.trailingBytes() != 0) warnings << partialWarning(file, reader) << '\n';
  // Only whole records count as pictures here, so a menu item whose record is cut off is named as
  // showing nothing.
  const std::string missing = missingPicturesWarning(file.string(), reader.recordsRead(), menu);
  if (!missing.empty()) warnings << missing << '\n';
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const MenuItems& menu) {
  try {
    // No arguments at all is answered with status 2; a command that fails gives 1.
    if (args.empty()) {
      err << kUsage;
      return 2;
    }
    const std::string& command = args[0];
    // --help wins wherever it stands, so "pack out.dat --help" prints the help and writes nothing.
    // The forms -h and help count only as the first argument.
    const bool help =
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help"; });
    if (help || command == "-h" || command == "help") {
      out << kHelp;
      return 0;
    }
    if (command == "pack") {
      PackOptions options;
      std::vector<std::filesystem::path> paths;
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--scale") {
          options.scale = true;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
          throw ToolError("pack: unknown option " + args[i]);
        } else {
          paths.emplace_back(args[i]);
        }
      }
      if (paths.empty()) throw ToolError("pack: no output file given");
      // This has to be a copy: erase() moves the remaining paths down, so a reference to the front
      // would then name the first input.
      const std::filesystem::path output = paths.front();
      paths.erase(paths.begin());
      const PackSummary summary = packPictures(output, paths, options, menu, err);
      out << output.string() << ": " << plural(paths.size(), "picture") << " packed ("
          << summary.exact << " kept as they are, " << summary.quantised << " quantised)\n";
      return 0;
    }
    if (command == "unpack") {
      if (args.size() != 3) throw ToolError("unpack: needs FILE.dat and OUTDIR");
      const int written = unpackPictures(args[1], args[2], err);
      out << args[2] << ": " << plural(static_cast<std::size_t>(written), "picture")
          << " written\n";
      return 0;
    }
    if (command == "list") {
      if (args.size() != 2) throw ToolError("list: needs FILE.dat");
      listPictures(args[1], out, err, menu);
      return 0;
    }
    throw ToolError("unknown command " + command + " (try qx2-pic --help)");
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must stay ahead of the general one to
    // give this message.
    err << "qx2-pic: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    err << "qx2-pic: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace qx2::pic
