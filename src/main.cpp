// qx2: the reader of The Hollow Lantern #2. Picks the front end and hands it the options.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontends/common/host_options.h"
#include "frontends/headless/headless.h"
#include "platform/printer_port.h"
#if defined(QX2_HAVE_WINDOW)
#include "frontends/window/window.h"
#endif
#include "frontends/terminal/terminal.h"

namespace {

// Where vga.dat is looked for when the current directory has none: beside the executable (a
// build tree), then the installed data directory.
std::vector<std::string> dataDirectories() {
    std::vector<std::string> directories;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) directories.push_back(executable.parent_path().string());
    directories.emplace_back(QX2_DATA_DIR);
    return directories;
}

}  // namespace

int main(int argc, char** argv) {
    qx2::HostOptions options;
    bool help = false;
    if (auto error = qx2::parseHostOptions(argc, argv, options, help)) {
        std::fprintf(stderr, "qx2: %s\n", error->c_str());
        return 2;
    }
    if (help) {
        std::fputs(qx2::hostOptionsHelp().c_str(), stdout);
        return 0;
    }
    if (const auto problem = qx2::PrinterPort::settingProblem(options.printer)) {
        std::fprintf(stderr, "qx2: %s\n", problem->c_str());
        return 2;
    }
    options.dataDirectories = dataDirectories();

    qx2::FrontEnd frontEnd = options.frontEnd;
    if (frontEnd == qx2::FrontEnd::automatic) {
        std::string windowProblem;
#if defined(QX2_HAVE_WINDOW)
        if (qx2::windowDisplayAvailable(windowProblem)) frontEnd = qx2::FrontEnd::window;
#endif
        if (frontEnd == qx2::FrontEnd::automatic) {
            const bool terminal = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
            frontEnd = terminal ? qx2::FrontEnd::terminal : qx2::FrontEnd::headless;
            if (!windowProblem.empty()) {
                std::fprintf(stderr, "qx2: no window: %s%s\n", windowProblem.c_str(),
                             terminal ? "; using the terminal" : "");
            }
        }
    }
    switch (frontEnd) {
        case qx2::FrontEnd::window:
#if defined(QX2_HAVE_WINDOW)
            return qx2::runWindow(options);
#else
            std::fprintf(stderr, "qx2: this qx2 was built without the window front end\n");
            return 2;
#endif
        case qx2::FrontEnd::terminal:
            return qx2::runTerminal(options);
        default:
            return qx2::runHeadless(options);
    }
}
