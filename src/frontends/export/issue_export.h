// qx2 --export=DIR: the whole issue as files that need no DOS and no qx2 to be read: every
// article as UTF-8 text, a small static HTML site, the pictures and the two screens as PNG.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "frontends/common/host_options.h"

namespace qx2 {

// Writes the issue into `directory` (made if missing; files of the same names are replaced),
// the pictures from the picture file at `pictureFile`. The same issue gives the same bytes.
// Returns what went wrong, or nothing. Nothing is written when the picture file is missing or
// too short.
std::optional<std::string> writeIssueExport(const std::filesystem::path& directory,
                                            const std::filesystem::path& pictureFile);

// The host option: finds vga.dat as the program does (the current directory, then
// `options.dataDirectories`), writes the export into `options.exportDirectory`, says where it
// went. Returns qx2's exit status.
int exportIssue(const HostOptions& options);

}  // namespace qx2
