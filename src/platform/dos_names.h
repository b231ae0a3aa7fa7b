// File names as the program hands them to DOS, and the host paths they stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx2 {

// The host path for a DOS file name: its code page 437 characters in UTF-8, "\" a separator as
// "/" is, leading and trailing blanks dropped. Nothing for a name DOS refuses: an empty one, or
// one holding * ? " < > | or a control character.
std::optional<std::string> hostPathForDosName(std::string_view name);

}  // namespace qx2
