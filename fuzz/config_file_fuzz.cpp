// The configuration file: any bytes give settings within their bounds and errors naming a line
// of the text, never a crash. Whatever the file holds, a command line read after it still works.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/common/config_file.h"
#include "frontends/common/host_options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qx2::HostOptions options;
    const std::vector<qx2::ConfigError> errors = qx2::applyConfig(text, options);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const qx2::ConfigError& error : errors) {
        if (error.line < 1 || error.line > lines) qx2::fuzz::fail("an error on a line the file does not have");
        if (error.message.empty()) qx2::fuzz::fail("an empty error");
    }
    if (options.escapeTimeoutMs < 0 || options.escapeTimeoutMs > 5000) qx2::fuzz::fail("escape timeout out of bounds");
    if (options.personality.busyIterationNs < 1 || options.personality.busyIterationNs > 1'000'000) {
        qx2::fuzz::fail("CPU pace out of bounds");
    }
    if (!options.programArgs.empty()) qx2::fuzz::fail("the file gave the program arguments");

    const char* argv[] = {"qx2", "--adapter=ega", "--escape-timeout=20", nullptr};
    qx2::HostRequest request = qx2::HostRequest::run;
    if (qx2::parseHostOptions(3, argv, options, request)) qx2::fuzz::fail("a sound command line refused after the file");
    if (options.escapeTimeoutMs != 20) qx2::fuzz::fail("the command line did not win over the file");
    return 0;
}
