/*
 * Checks a DOS file name and rewrites it character by character as a host path, giving up at the
 * first character that is refused.
 */
#include "platform/dos_names.h"

#include "common/cp437.h"

namespace qx2 {

std::optional<std::string> hostPathForDosName(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    std::string path;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative; unsigned, they pass the control
        // test below and reach the code page conversion.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) return std::nullopt;
        switch (c) {
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|': return std::nullopt;
            case '\\': path += '/'; break;
            default:
                if (code < 0x80) {
                    path += c;
                } else {
                    path += cp437::toUtf8(code);
                }
        }
    }
    return path;
}

}  // namespace qx2
