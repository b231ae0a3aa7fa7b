// Article text from code page 437 into the forms an export writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx2 {

// UTF-8 with every byte kept: line feeds and tabs stay what they are, every other code becomes
// the glyph the screen shows for it (01h a smiley, B3h a box side). Code 0 becomes U+0000, so
// that reading the text back through code page 437 gives the bytes again.
std::string articleToUtf8(const std::vector<std::uint8_t>& text);

// The text laid out as the reader lays it out (tabs to the next multiple of 8 columns), as
// UTF-8 escaped for an HTML <pre>.
std::string articleToHtml(const std::vector<std::uint8_t>& text);

// &, <, > and " as HTML entities.
std::string htmlEscaped(std::string_view text);

// A file-name part from a title: ASCII letters and digits in lower case, the rest as single
// dashes ("Palette, Retrace & You" -> "palette-retrace-you").
std::string slugOf(std::string_view title);

}  // namespace qx2
