#include "commands.h"

#include <algorithm>
#include <iomanip>
#include <system_error>

#include "picture_file.h"
#include "png_io.h"
#include "quantise.h"

namespace qx2::pic {

namespace {

constexpr const char* kUsage =
    "usage: qx2-pic pack [--scale] OUT.dat IN.png...\n"
    "       qx2-pic unpack FILE.dat OUTDIR\n"
    "       qx2-pic list FILE.dat\n"
    "       qx2-pic --help | --version\n";

constexpr const char* kHelp =
    "qx2-pic: makes and inspects picture files (vga.dat) for the VGA Art menu.\n"
    "\n"
    "A picture file is a plain run of 64,768-byte records, one per picture: 256 palette\n"
    "entries of red, green and blue as 6-bit VGA DAC values (0-63), then 320x200 pixels,\n"
    "top row first, one palette index each. Picture n starts at byte n x 64,768.\n"
    "\n"
    "  pack [--scale] OUT.dat IN.png...\n"
    "      Quantises every PNG to 256 colours and writes them, in the order given, to\n"
    "      OUT.dat. PNGs must be 320x200 unless --scale is given, which resizes them with a\n"
    "      Lanczos filter (the aspect ratio is not kept). Palette, grey, RGB and alpha PNGs\n"
    "      are accepted; transparent parts become black.\n"
    "  unpack FILE.dat OUTDIR\n"
    "      Writes picture-00.png, picture-01.png, ... as 8-bit palette PNGs into OUTDIR.\n"
    "      A cut-off last record is reported and skipped.\n"
    "  list FILE.dat\n"
    "      Prints each record's number, byte offset and the number of colours its pixels use.\n"
    "\n"
    "Output files are written under a temporary name and renamed when complete, so a failed\n"
    "run leaves no partial file behind.\n";

std::string partialWarning(const std::filesystem::path& file, const PictureFile& pictures) {
  return file.string() + ": warning: " + std::to_string(pictures.trailingBytes) +
         " bytes at offset " + std::to_string(recordOffset(pictures.records.size())) +
         " are a cut-off record (records are " + std::to_string(kRecordBytes) + " bytes); skipped";
}

PictureFile loadPictureFile(const std::filesystem::path& file, std::ostream& warnings) {
  PictureFile pictures = parsePictureFile(readFileBytes(file));
  if (pictures.trailingBytes != 0) warnings << partialWarning(file, pictures) << '\n';
  if (pictures.records.empty()) throw ToolError(file.string() + ": holds no complete picture");
  return pictures;
}

std::string pictureName(std::size_t index) {
  std::string number = std::to_string(index);
  if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
  return "picture-" + number + ".png";
}

}  // namespace

void packPictures(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs,
                  const PackOptions& options) {
  if (inputs.empty()) throw ToolError("pack: no input pictures given");
  std::vector<PictureRecord> records;
  records.reserve(inputs.size());
  for (const auto& input : inputs) {
    RgbaImage image = readPng(input);
    if (image.width != kWidth || image.height != kHeight) {
      if (!options.scale) {
        throw ToolError(input.string() + ": is " + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + ", needs 320x200 (or use --scale)");
      }
      image = resample(image, kWidth, kHeight);
    }
    compositeOverBlack(image);
    try {
      records.push_back(quantiseToRecord(image));
    } catch (const ToolError& e) {
      throw ToolError(input.string() + ": " + e.what());
    }
  }
  writeFileAtomically(output, serialisePictures(records));
}

int unpackPictures(const std::filesystem::path& file, const std::filesystem::path& outDir,
                   std::ostream& warnings) {
  const PictureFile pictures = loadPictureFile(file, warnings);
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec || !std::filesystem::is_directory(outDir)) {
    throw ToolError(outDir.string() + ": cannot make directory" + (ec ? ": " + ec.message() : ""));
  }
  for (std::size_t i = 0; i < pictures.records.size(); ++i) {
    const PictureRecord& record = pictures.records[i];
    writeFileAtomically(outDir / pictureName(i),
                        encodeIndexedPng(record.pixels.data(), kWidth, kHeight, expandPalette(record)));
  }
  return static_cast<int>(pictures.records.size());
}

void listPictures(const std::filesystem::path& file, std::ostream& out, std::ostream& warnings) {
  const PictureFile pictures = loadPictureFile(file, warnings);
  for (std::size_t i = 0; i < pictures.records.size(); ++i) {
    out << std::setw(3) << i << "  offset " << std::setw(9) << recordOffset(i) << "  colours used "
        << std::setw(3) << coloursUsed(pictures.records[i]) << '\n';
  }
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) {
      err << kUsage;
      return 2;
    }
    const std::string& command = args[0];
    const bool help = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help"; });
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
      const std::filesystem::path output = paths.front();
      paths.erase(paths.begin());
      packPictures(output, paths, options);
      out << output.string() << ": " << paths.size() << " picture" << (paths.size() == 1 ? "" : "s")
          << " packed\n";
      return 0;
    }
    if (command == "unpack") {
      if (args.size() != 3) throw ToolError("unpack: needs FILE.dat and OUTDIR");
      const int written = unpackPictures(args[1], args[2], err);
      out << args[2] << ": " << written << " picture" << (written == 1 ? "" : "s") << " written\n";
      return 0;
    }
    if (command == "list") {
      if (args.size() != 2) throw ToolError("list: needs FILE.dat");
      listPictures(args[1], out, err);
      return 0;
    }
    throw ToolError("unknown command " + command + " (try qx2-pic --help)");
  } catch (const ToolError& e) {
    err << "qx2-pic: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    err << "qx2-pic: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace qx2::pic
