/*
 * Turns "option = value" lines into host options by rewriting each one as a single command-line
 * argument for parseHostOptions, so that values are judged by one parser wherever they come from.
 * applyConfigFile reads the file into memory and passes the text to applyConfig, which splits it
 * into lines and has asArgument build the argument. A bad line adds an error and the scan goes on,
 * so the good lines around it still take effect. When two lines set the same option, the later one
 * wins.
 */
#include "frontends/common/config_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qx2 {
namespace {

// Strips spaces and tabs only and returns a view into the caller's text; a carriage return would
// stay, so applyConfig removes it first.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One setting as the command-line option it stands for, or what is wrong with it.
std::string asArgument(std::string_view name, std::string_view value, std::string& error) {
    const auto form = hostOptionForm(name);
    if (!form) {
        error = "unknown option '" + std::string(name) + "' (see qx2 --help)";
        return {};
    }
    switch (*form) {
        // Refused before the parser sees them: applyConfig discards the HostRequest, so "help =
        // yes" could have no effect.
        case OptionForm::commandLineOnly:
            error = "'" + std::string(name) + "' can only be given on the command line";
            return {};
        // parseHostOptions takes these names only without a value, so the yes is checked here and
        // dropped: "terminal = yes" becomes "--terminal".
        case OptionForm::frontEnd: {
            const auto on = parseOnOff(value);
            if (!on) {
                error = std::string(name) + " takes yes";
            } else if (!*on) {
                error = "'" + std::string(name) +
                        " = no' chooses nothing: name the front end to use with yes";
            }
            return "--" + std::string(name);
        }
        case OptionForm::onOff:
        case OptionForm::value:
            break;
    }
    // The value is passed on unchecked: "adapter = ega" becomes "--adapter=ega", and an empty
    // value is left for the parser to reject.
    return "--" + std::string(name) + "=" + std::string(value);
}

}  // namespace

std::vector<ConfigError> applyConfig(std::string_view text, HostOptions& options) {
    std::vector<ConfigError> errors;
    // A UTF-8 byte order mark would otherwise become part of the first line and spoil its option
    // name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number matches the line in an
        // editor.
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline consumes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // Only the first equals sign splits the line, so a printer command may contain more of
        // them.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            errors.push_back({number, "expected \"option = value\" (adapter = ega, fullscreen = yes)"});
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (name.substr(0, 2) == "--") {
            errors.push_back({number, "write the option without its dashes ('" +
                                          std::string(name.substr(2)) + "', not '" +
                                          std::string(name) + "')"});
            continue;
        }
        std::string error;
        const std::string argument = asArgument(name, value, error);
        if (error.empty()) {
            // The parser starts at index 1, so the first entry only fills the program name's
            // place.
            const char* argv[] = {"qx2", argument.c_str()};
            HostRequest request = HostRequest::run;
            if (auto message = parseHostOptions(2, argv, options, request)) error = *message;
        }
        if (error.empty()) continue;
        // The command line's messages name the option with its dashes; the file does not.
        if (error.rfind("--", 0) == 0) error.erase(0, 2);
        errors.push_back({number, error});
    }
    return errors;
}

std::vector<std::string> applyConfigFile(const std::filesystem::path& path, HostOptions& options) {
    std::error_code status;
    // The overload with an error code does not throw; failures other than a missing file fall
    // through to the open below, which reports them.
    const auto type = std::filesystem::status(path, status).type();
    if (type == std::filesystem::file_type::not_found) return {};
    auto unreadable = [&](const std::string& why) {
        return std::vector<std::string>{path.string() + ": cannot read it: " + why};
    };
    // On some systems a directory can be opened and fails only when read, so it is caught by type
    // first.
    if (type == std::filesystem::file_type::directory) return unreadable("it is a directory");
    std::ifstream file(path, std::ios::binary);
    if (!file) return unreadable(std::strerror(errno));
    std::stringstream text;
    text << file.rdbuf();
    if (file.bad()) return unreadable("a read failed");
    std::vector<std::string> messages;
    for (const ConfigError& error : applyConfig(text.str(), options)) {
        messages.push_back(path.string() + ":" + std::to_string(error.line) + ": " + error.message);
    }
    return messages;
}

}  // namespace qx2
