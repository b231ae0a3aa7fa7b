// Code page 437, the PC's text-mode character set, as Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx2::cp437 {

// The glyph each code shows on screen: codes 01h-1Fh and 7Fh are their usual pictures
// (smiley, card suits, arrows, house); code 0 shows as a blank.
char32_t toUnicode(std::uint8_t code);

// UTF-8 of the glyph of `code`.
std::string toUtf8(std::uint8_t code);

// The code whose glyph is `ch`, if any. Control characters below 20h other than those
// pictures have no code; U+0020-U+007E map to themselves.
std::optional<std::uint8_t> fromUnicode(char32_t ch);

// Decodes one UTF-8 sequence at the front of `text`; returns the code point and advances
// `text`, or nullopt (leaving `text` alone) for a malformed sequence.
std::optional<char32_t> decodeUtf8(std::string_view& text);

// Appends `ch` to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t ch);

}  // namespace qx2::cp437
