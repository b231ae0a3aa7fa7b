// The qx2-pic commands: pack PNGs into a picture file, unpack it again, list its records.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qx2::pic {

struct PackOptions {
  bool scale = false;  // resample pictures of any size to 320x200 instead of refusing them
};

// Quantises each PNG and writes the records, in order, to `output`. Throws ToolError.
void packPictures(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs,
                  const PackOptions& options);

// Writes picture-00.png, picture-01.png, ... into `outDir` (created if missing) and returns the
// number written; a cut-off last record is reported on `warnings` and skipped. Throws ToolError.
int unpackPictures(const std::filesystem::path& file, const std::filesystem::path& outDir,
                   std::ostream& warnings);

// One line per record on `out`; a cut-off last record is reported on `warnings`.
// Throws ToolError when the file cannot be read or holds no whole record.
void listPictures(const std::filesystem::path& file, std::ostream& out, std::ostream& warnings);

// The command line without the program name. Returns the exit status; errors go to `err`
// as one line each.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qx2::pic
