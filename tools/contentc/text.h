// UTF-8 source text to code page 437.
#pragma once

#include <string_view>

#include "source.h"

namespace qx2::contentc {

// Converts a run of source text that begins at `start`. A tab becomes 09h and a line end (LF,
// CR LF or a lone CR) one 0Ah; the line number of a message counts those line ends. Throws
// SourceError for malformed UTF-8, a control character, a character with no code-page-437 form,
// or the pictures of 09h, 0Ah, 0Dh and 1Ah, which a text block cannot hold as themselves.
Bytes toCp437(std::string_view utf8, const Location& start);

// The same for a one-line header value: tabs and line ends are refused too.
Bytes toCp437Line(std::string_view utf8, const Location& at);

// The display width of one line of a text block, tabs reaching the next multiple of 8.
std::size_t displayWidth(const std::uint8_t* begin, const std::uint8_t* end);

}  // namespace qx2::contentc
