// Reading the manifest and the article files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "source.h"

namespace qx2::contentc {

// Gives the bytes of the file at `path`, or nothing when it cannot be read. The compiler reads
// from disk; tests hand it files held in memory.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

FileReader diskReader();

// One article file: the header of `Field: value` lines, `---`, the body. `file` names it in
// messages. Fills the entry's title, hot letter, description and article.
MenuEntry parseArticle(std::string_view text, const std::string& file);

// The manifest at `file`, with every file it names (paths relative to the file that names
// them). Throws SourceError for the first thing it cannot read; the shape of the issue is
// checked afterwards by validate().
Issue parseManifest(std::string_view text, const std::string& file, const FileReader& read);

// Reads the manifest itself through `read` too.
Issue loadIssue(const std::string& manifest, const FileReader& read);

}  // namespace qx2::contentc
