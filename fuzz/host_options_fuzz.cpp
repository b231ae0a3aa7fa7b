// The host's command line: the input split at NUL bytes is the argument list. It gives options
// within their bounds or one error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/host_options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    // Each pass takes the text up to the next NUL, or all that is left when there is none. Empty
    // input still gives one empty argument, and a trailing NUL adds an empty one at the end.
    // Whatever follows the 64th argument is dropped.
    while (arguments.size() < 64) {
        const std::size_t end = text.find('\0');
        arguments.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::vector<const char*> argv = {"qx2"};
    // The pointers lead into the strings of arguments, so they are taken only once that vector has
    // stopped growing; a later reallocation could leave them dangling.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    qx2::HostOptions options;
    qx2::HostRequest request = qx2::HostRequest::run;
    // The count leaves out the closing null pointer, as argc does for main.
    const auto error = qx2::parseHostOptions(static_cast<int>(argv.size() - 1), argv.data(), options, request);
    if (error) {
        if (error->empty()) qx2::fuzz::fail("an empty error");
        return 0;
    }
    if (options.escapeTimeoutMs < 0 || options.escapeTimeoutMs > 5000) qx2::fuzz::fail("escape timeout out of bounds");
    if (options.personality.busyIterationNs < 1 || options.personality.busyIterationNs > 1'000'000) {
        qx2::fuzz::fail("CPU pace out of bounds");
    }
    if (options.programArgs.size() > arguments.size()) qx2::fuzz::fail("more program arguments than arguments");
    return 0;
}
