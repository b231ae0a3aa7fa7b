// The qx2-pic commands: pack PNGs into a picture file, unpack it again, list its records.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qx2::pic {

struct PackOptions {
  bool scale = false;  // resample pictures of any size to 320x200 instead of refusing them
};

// How pack made each record.
struct PackSummary {
  std::size_t exact = 0;      // palette PNGs kept as they are
  std::size_t quantised = 0;  // true-colour pictures, or palettes the DAC cannot show exactly
};

// The titles of the VGA Art items, in menu order: item n shows picture n.
using MenuItems = std::vector<std::string>;

// Packs each PNG, in order, into `output`: a 320x200 palette PNG whose colours the DAC can show
// exactly keeps its indices and palette; any other picture is quantised. Warns on `warnings`
// when the file has fewer pictures than `menu` has items. Throws ToolError.
PackSummary packPictures(const std::filesystem::path& output,
                         const std::vector<std::filesystem::path>& inputs, const PackOptions& options,
                         const MenuItems& menu, std::ostream& warnings);

// Writes picture-00.png, picture-01.png, ... into `outDir` (created if missing) and returns the
// number written; a cut-off last record is reported on `warnings` and skipped. Throws ToolError.
int unpackPictures(const std::filesystem::path& file, const std::filesystem::path& outDir,
                   std::ostream& warnings);

// One line per record on `out`; a cut-off last record and menu items without a picture are
// reported on `warnings`. Throws ToolError when the file cannot be read or holds no whole record.
void listPictures(const std::filesystem::path& file, std::ostream& out, std::ostream& warnings,
                  const MenuItems& menu);

// The warning for a file of `pictures` records when `menu` has items beyond them, naming them;
// empty when every item has its picture.
std::string missingPicturesWarning(const std::string& file, std::size_t pictures, const MenuItems& menu);

// The command line without the program name, for an issue whose VGA Art menu is `menu`.
// Returns the exit status; errors go to `err` as one line each.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const MenuItems& menu);

}  // namespace qx2::pic
