// qx2: the reader of The Hollow Lantern #2. Picks the front end and hands it the options.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/config_file.h"
#include "frontends/common/host_options.h"
#include "frontends/common/user_dirs.h"
#include "frontends/export/icon_art.h"
#include "frontends/export/issue_export.h"
#include "frontends/headless/headless.h"
#include "platform/printer_port.h"
#if defined(QX2_HAVE_WINDOW)
#include "frontends/window/window_loader.h"
#endif
#include "frontends/terminal/terminal.h"

namespace {

// Where qx2 looks for a file of its own: beside the executable (a build tree), then in the
// directory `fromBin` leads to from there (in the installation the executable belongs to).
std::vector<std::string> ownDirectories(const char* fromBin) {
    std::vector<std::string> directories;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return directories;
    const auto bin = executable.parent_path();
    directories.push_back(bin.string());
    directories.push_back((bin / fromBin).lexically_normal().string());
    return directories;
}

#if defined(QX2_HAVE_WINDOW)
// The window front end, loaded on first use; null when it cannot be, with `problem` saying why.
const qx2::WindowModule* windowModule(std::string& problem) {
    const qx2::WindowModule* module =
        qx2::loadWindowModule(ownDirectories(QX2_MODULES_FROM_BIN), problem);
    if (!module) problem = "the window front end cannot be loaded: " + problem;
    return module;
}
#endif

// The options of this run: the configuration file's defaults, then the command line.
std::optional<qx2::HostOptions> runOptions(int argc, char** argv) {
    qx2::HostOptions options;
    if (auto directory = qx2::configDirectory(qx2::processEnvironment())) {
        const auto errors = qx2::applyConfigFile(*directory / "config", options);
        for (const std::string& error : errors) std::fprintf(stderr, "qx2: %s\n", error.c_str());
        if (!errors.empty()) return std::nullopt;
    }
    qx2::HostRequest request;
    qx2::parseHostOptions(argc, argv, options, request);
    options.dataDirectories = ownDirectories(QX2_DATA_FROM_BIN);
    return options;
}

// The front end asked for, else the one the host offers; automatic when it offers none. A
// display that is named but cannot be used is told on standard error.
qx2::FrontEnd chosenFrontEnd(const qx2::HostOptions& options) {
    if (options.frontEnd != qx2::FrontEnd::automatic) return options.frontEnd;
    if (!options.script.empty()) return qx2::FrontEnd::headless;
    std::string windowProblem;
#if defined(QX2_HAVE_WINDOW)
    // Nothing named (a text console, SSH without X forwarding) is no problem worth a word.
    if (qx2::displayNamed()) {
        const qx2::WindowModule* module = windowModule(windowProblem);
        if (module && module->displayAvailable(windowProblem)) return qx2::FrontEnd::window;
    }
#endif
    const bool terminal = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
    if (!windowProblem.empty()) {
        std::fprintf(stderr, "qx2: no window: %s%s\n", windowProblem.c_str(),
                     terminal ? "; using the terminal" : "");
    }
    return terminal ? qx2::FrontEnd::terminal : qx2::FrontEnd::automatic;
}

}  // namespace

int main(int argc, char** argv) {
    {
        // The command line alone first: --help and --version answer whatever the
        // configuration file holds.
        qx2::HostOptions commandLine;
        qx2::HostRequest request;
        if (auto error = qx2::parseHostOptions(argc, argv, commandLine, request)) {
            std::fprintf(stderr, "qx2: %s\n", error->c_str());
            return 2;
        }
        if (request == qx2::HostRequest::help) {
            std::fputs(qx2::hostOptionsHelp().c_str(), stdout);
            return 0;
        }
        if (request == qx2::HostRequest::version) {
            std::puts("qx2 " QX2_VERSION);
            return 0;
        }
    }
    const auto options = runOptions(argc, argv);
    if (!options) return 2;
    if (const auto problem = qx2::PrinterPort::settingProblem(options->printer)) {
        std::fprintf(stderr, "qx2: %s\n", problem->c_str());
        return 2;
    }
    if (!options->exportDirectory.empty()) return qx2::exportIssue(*options);

    switch (chosenFrontEnd(*options)) {
        case qx2::FrontEnd::window:
#if defined(QX2_HAVE_WINDOW)
        {
            std::string problem;
            const qx2::WindowModule* module = windowModule(problem);
            if (!module) {
                std::fprintf(stderr, "qx2: cannot open a window: %s\n", problem.c_str());
                return 2;
            }
            // The lantern of the main screen, cut out by the export's art.
            return module->run(*options, &qx2::lanternIcon);
        }
#else
            std::fprintf(stderr, "qx2: this qx2 was built without the window front end\n");
            return 2;
#endif
        case qx2::FrontEnd::terminal:
            return qx2::runTerminal(*options);
        case qx2::FrontEnd::headless:
            return qx2::runHeadless(*options);
        case qx2::FrontEnd::automatic:
            break;
    }
    std::fputs(
        "qx2: there is no display to open a window on and no terminal (standard input and\n"
        "qx2: output are not both a terminal), so there is nothing to show the issue on.\n"
        "qx2: To run it without them, give a script: qx2 --headless --script=FILE\n"
        "qx2: (see qx2 --help and the README's part on the headless front end).\n",
        stderr);
    return 2;
}
