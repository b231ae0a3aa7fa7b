#include "frontends/headless/headless.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "frontends/common/run_program.h"
#include "frontends/headless/script.h"
#include "frontends/headless/script_player.h"

namespace qx2 {
namespace {

// The script's text: from a file, or standard input for "-". Sets `error` when it cannot be
// read (a directory is refused rather than read as an empty script).
std::optional<std::string> readScript(const std::string& name, std::string& error) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "it is a directory";
    } else {
        text.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = std::strerror(errno);
                text.reset();
                break;
            }
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (!standardInput) ::close(fd);
    return text;
}

std::string scriptName(const std::string& option) { return option == "-" ? "<stdin>" : option; }

}  // namespace

int runHeadless(const HostOptions& options) {
    const std::string name = scriptName(options.script);
    ScriptPlayer host(name);
    if (!options.script.empty()) {
        std::string error;
        const auto text = readScript(options.script, error);
        if (!text) {
            std::fprintf(stderr, "qx2: cannot read the script %s: %s\n", name.c_str(), error.c_str());
            return 2;
        }
        const std::vector<ScriptError> errors = host.tryToPlay(*text);
        if (!errors.empty()) {
            // A file that is no script at all would give a line for each of its lines.
            constexpr std::size_t kShownErrors = 20;
            for (std::size_t i = 0; i < std::min(errors.size(), kShownErrors); ++i) {
                std::fprintf(stderr, "qx2: %s:%d: %s\n", name.c_str(), errors[i].line,
                             errors[i].message.c_str());
            }
            if (errors.size() > kShownErrors) {
                std::fprintf(stderr, "qx2: %s: %zu more errors\n", name.c_str(), errors.size() - kShownErrors);
            }
            return 2;
        }
    }
    auto machine = makeMachine(options, std::make_unique<VirtualClock>());
    int status = 0;
    try {
        try {
            status = runProgram(*machine, host, options.programArgs);
        } catch (const ScriptEnded& ended) {
            // A frame that could not be written ended the run before the script did.
            host.finishFilms();
            std::fprintf(stderr, "qx2: %s%s%s\n", name.c_str(), name.empty() ? "" : ": ", ended.what());
            status = 3;
        }
        host.finishFilms();
    } catch (const HostStop& stop) {
        status = stop.status;
    }
    // For benchmarks: how much program time the run covered.
    if (const char* stats = std::getenv("QX2_HEADLESS_STATS"); stats && *stats) {
        std::fprintf(stderr, "qx2 headless: %.6f s of program time\n",
                     static_cast<double>(machine->now()) / 1e9);
    }
    return status;
}

}  // namespace qx2
