// UTF-8 source text to code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "source.h"

namespace qx2::contentc {

// Converts a run of source text that begins at `start`. A tab becomes 09h and a line end (LF,
// CR LF or a lone CR) one 0Ah; the line number of a message counts those line ends. Throws
// SourceError for malformed UTF-8, a control character, a character with no code-page-437 form,
// the pictures of 09h, 0Ah, 0Dh and 1Ah, which a text block cannot hold as themselves, or one of
// the characters the mouse pointer redefines.
Bytes toCp437(std::string_view utf8, const Location& start);

// The same for a one-line header value: tabs and line ends are refused too.
Bytes toCp437Line(std::string_view utf8, const Location& at);

// Why `code`, one of the mouse pointer's characters, cannot be shown: "cannot be used: ...".
std::string pointerCodeReason(std::uint8_t code);
bool isPointerCode(std::uint8_t code);

// The display width of one line of a text block, tabs reaching the next multiple of 8.
std::size_t displayWidth(const std::uint8_t* begin, const std::uint8_t* end);

}  // namespace qx2::contentc
