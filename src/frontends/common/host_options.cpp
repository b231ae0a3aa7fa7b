/*
 * Parses the host options that come before the reader's own arguments, and holds their help text.
 * parseHostOptions walks argv once, writes each accepted option straight into the caller's
 * HostOptions and stops at the first error, leaving the earlier options applied. Whatever follows
 * the options is copied to programArgs. hostOptionForm and parseOnOff also serve the configuration
 * file, whose settings come back through parseHostOptions one at a time. An option is spelled out
 * in kOptionForms, in the help text and in the parser's chain of branches, and nothing but care
 * keeps the three in step.
 */
#include "frontends/common/host_options.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qx2 {
namespace {

// Names are without dashes, as the configuration file writes them. The size must match the rows: a
// larger one would leave entries with an empty name, which hostOptionForm would then find for an
// empty option name.
constexpr std::array<std::pair<std::string_view, OptionForm>, 16> kOptionForms{{
    {"help", OptionForm::commandLineOnly},
    {"version", OptionForm::commandLineOnly},
    {"script", OptionForm::commandLineOnly},
    {"export", OptionForm::commandLineOnly},
    {"window", OptionForm::frontEnd},
    {"terminal", OptionForm::frontEnd},
    {"headless", OptionForm::frontEnd},
    {"adapter", OptionForm::value},
    {"no-mouse", OptionForm::onOff},
    {"desqview", OptionForm::onOff},
    {"printer", OptionForm::value},
    {"cpu-pace", OptionForm::value},
    {"heap-limit", OptionForm::value},
    {"integer-scale", OptionForm::onOff},
    {"fullscreen", OptionForm::onOff},
    {"escape-timeout", OptionForm::value},
}};

// Accepts plain decimal digits only. std::from_chars skips no blanks, takes no plus sign and
// reports overflow as an error, and the end check refuses trailing text. On failure the value may
// already be changed: "50ms" stores 50 before it is refused.
bool parseNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A size like 65536, 64K or 1M.
bool parseSize(std::string_view text, std::uint32_t& value) {
    std::uint32_t scale = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        scale = 1024;
        // A suffix alone, such as "K", leaves an empty text, which parseNumber refuses.
        text.remove_suffix(1);
    } else if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) {
        scale = 1024 * 1024;
        text.remove_suffix(1);
    }
    // Compares by division before multiplying, so the product cannot wrap. With K the largest
    // number is 4194303; 4194304K would be 2 to the power 32 and come out as 0. 64K passes and
    // becomes 65536.
    if (!parseNumber(text, value) || value > UINT32_MAX / scale) return false;
    value *= scale;
    return true;
}

}  // namespace

// Plain text that nothing checks against the parser: limits, adapter names and accepted words
// changed there must be changed here by hand.
std::string hostOptionsHelp() {
    return "usage: qx2 [HOST OPTION...] [--] [PROGRAM ARGUMENT...]\n"
           "\n"
           "Runs the reader of The Hollow Lantern #2. Program arguments are the reader's own\n"
           "command line (\"/novga\" switches off the palette work; anything else prints its help).\n"
           "A program argument that starts with \"--\" needs \"--\" before it.\n"
           "\n"
           "Front end (default: a window where a display is available, else the terminal):\n"
           "  --window             a desktop window (SDL2)\n"
           "  --terminal           the text terminal on standard input and output\n"
           "  --headless           no display; input from --script, output from its commands\n"
           "  --script=FILE        headless: the script to run (- for standard input)\n"
           "\n"
           "The PC:\n"
           "  --adapter=KIND       vga (default), vga-mono, ega, mcga, cga or mda\n"
           "  --no-mouse           no mouse driver installed\n"
           "  --desqview           pretend to run under the DESQview multitasker\n"
           "  --printer=FILE       LPT1 appends each print job to FILE\n"
           "  --printer='|COMMAND' LPT1 hands each print job to a new run of COMMAND\n"
           "                       (without --printer there is no printer)\n"
           "  --cpu-pace=NS        nanoseconds per pass of a counted busy loop (default 500, a\n"
           "                       33 MHz 386; smaller is a faster PC)\n"
           "  --heap-limit=SIZE    most heap the program may hold (65536, 64K, 1M), to try low\n"
           "                       memory\n"
           "\n"
           "Window:\n"
           "  --integer-scale      scale by whole multiples only (default: smooth 4:3, or as\n"
           "                       F12 left it last time)\n"
           "  --fullscreen         start fullscreen\n"
           "\n"
           "Terminal:\n"
           "  --escape-timeout=MS  how long a lone Esc waits to tell it from Alt (default 50)\n"
           "\n"
           "Instead of a run:\n"
           "  --export=DIR         write the whole issue into DIR as UTF-8 text, HTML pages and\n"
           "                       PNG pictures\n"
           "  --help               this text\n"
           "  --version            qx2's version\n"
           "\n"
           "Switches (--no-mouse, --desqview, --integer-scale, --fullscreen) also take yes or no\n"
           "(--fullscreen=no). Defaults for every option but --script, --export, --help and\n"
           "--version can be set in $XDG_CONFIG_HOME/qx2/config (else ~/.config/qx2/config),\n"
           "one \"option = value\" a line without the dashes (adapter = ega, fullscreen = yes,\n"
           "terminal = yes); lines starting with # are comments. The command line wins.\n";
}

// Only these exact lower-case words count. An empty optional means neither, so callers must test
// it before they read the bool: a "no" is a filled optional holding false.
std::optional<bool> parseOnOff(std::string_view word) {
    for (std::string_view yes : {"yes", "true", "on", "1"}) {
        if (word == yes) return true;
    }
    for (std::string_view no : {"no", "false", "off", "0"}) {
        if (word == no) return false;
    }
    return std::nullopt;
}

std::optional<OptionForm> hostOptionForm(std::string_view name) {
    for (const auto& [known, form] : kOptionForms) {
        if (known == name) return form;
    }
    return std::nullopt;
}

// Returns the message for the first bad option, or nothing on success. The strings of argv are
// only viewed while parsing; what is kept in the options is copied.
std::optional<std::string> parseHostOptions(int argc, const char* const* argv,
                                            HostOptions& options, HostRequest& request) {
    request = HostRequest::run;
    // Shared by both loops: the first leaves it at the first program argument, where the last loop
    // picks up.
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            // Steps over the separator so that it is not passed on: "--headless -- --x" gives the
            // program just "--x".
            ++i;
            break;
        }
        // The first argument without two dashes ends the host options for good, so in "/novga
        // --headless" both words go to the program.
        if (arg.size() < 2 || arg.substr(0, 2) != "--") break;
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : arg.substr(equals + 1);
        // Kept apart from the value because "--fullscreen" and "--fullscreen=" both have an empty
        // one; the first switches on, the second is an error.
        const bool hasValue = equals != std::string_view::npos;
        // These helpers return an error message, or nothing if all is well. A value must be joined
        // by an equals sign: "--adapter ega" is refused, as the next argument is not looked at.
        auto needsValue = [&]() -> std::optional<std::string> {
            if (!hasValue || value.empty()) return std::string(name) + " needs a value (" +
                                                   std::string(name) + "=...)";
            return std::nullopt;
        };
        auto noValue = [&]() -> std::optional<std::string> {
            if (hasValue) return std::string(name) + " takes no value";
            return std::nullopt;
        };
        // A switch: on when given alone, else as its value says.
        bool on = true;
        auto onOff = [&]() -> std::optional<std::string> {
            if (!hasValue) return std::nullopt;
            const auto parsed = parseOnOff(value);
            if (!parsed) return std::string(name) + " takes yes or no, if anything";
            // Shared with the branches below, which read it only after onOff has returned without
            // a message.
            on = *parsed;
            return std::nullopt;
        };
        if (name == "--help") {
            if (auto e = noValue()) return e;
            // Parsing goes on after this, so a later bad option is still reported instead of the
            // help.
            request = HostRequest::help;
        } else if (name == "--version") {
            if (auto e = noValue()) return e;
            // Help outranks version in either order: it overwrites a version request, and a
            // version request replaces only a plain run.
            if (request == HostRequest::run) request = HostRequest::version;
        } else if (name == "--window" || name == "--terminal" || name == "--headless") {
            if (auto e = noValue()) return e;
            // The last front end named wins, which lets the command line override one chosen in
            // the configuration file.
            options.frontEnd = name == "--window"     ? FrontEnd::window
                               : name == "--terminal" ? FrontEnd::terminal
                                                      : FrontEnd::headless;
        } else if (name == "--script") {
            if (auto e = needsValue()) return e;
            options.script = std::string(value);
        } else if (name == "--export") {
            if (auto e = needsValue()) return e;
            options.exportDirectory = std::string(value);
        } else if (name == "--adapter") {
            if (auto e = needsValue()) return e;
            auto adapter = adapterFromName(value);
            if (!adapter) {
                return "unknown adapter '" + std::string(value) +
                       "' (vga, vga-mono, ega, mcga, cga or mda)";
            }
            options.personality.adapter = *adapter;
        } else if (name == "--no-mouse") {
            if (auto e = onOff()) return e;
            // The option is worded as a negative and the field as a positive, hence the inversion:
            // "--no-mouse=no" sets mouseDriver to true and so undoes a "no-mouse = yes" set
            // earlier.
            options.personality.mouseDriver = !on;
        } else if (name == "--desqview") {
            if (auto e = onOff()) return e;
            options.personality.desqview = on;
        } else if (name == "--printer") {
            if (auto e = needsValue()) return e;
            // A bar alone names no command. Any other value is stored as given, with its bar if it
            // has one.
            if (value == "|") return std::string("--printer='|COMMAND' needs a command");
            options.printer = std::string(value);
        } else if (name == "--cpu-pace") {
            if (auto e = needsValue()) return e;
            std::uint32_t pace = 0;
            // Zero is refused here, unlike for the Esc timeout below, where it is a valid setting.
            if (!parseNumber(value, pace) || pace == 0 || pace > 1'000'000) {
                return "--cpu-pace needs a number of nanoseconds from 1 to 1000000";
            }
            options.personality.busyIterationNs = pace;
        } else if (name == "--heap-limit") {
            if (auto e = needsValue()) return e;
            std::uint32_t limit = 0;
            if (!parseSize(value, limit)) {
                return std::string("--heap-limit needs a size such as 65536 or 64K, below 4096M");
            }
            options.personality.heapLimit = limit;
        } else if (name == "--integer-scale") {
            if (auto e = onOff()) return e;
            options.integerScaling = on;
        } else if (name == "--fullscreen") {
            if (auto e = onOff()) return e;
            options.fullscreen = on;
        } else if (name == "--escape-timeout") {
            if (auto e = needsValue()) return e;
            std::uint32_t ms = 0;
            if (!parseNumber(value, ms) || ms > 5000) {
                return "--escape-timeout needs milliseconds from 0 to 5000";
            }
            // The upper limit of 5000 keeps the unsigned number well within an int; a negative one
            // already failed in parseNumber.
            options.escapeTimeoutMs = static_cast<int>(ms);
        } else {
            return "unknown option '" + std::string(arg) + "' (see qx2 --help)";
        }
    }
    // Appends without clearing, so arguments already in the list stay ahead of these. A call for
    // one configuration line adds none, as its single argument is an option.
    for (; i < argc; ++i) options.programArgs.emplace_back(argv[i]);
    return std::nullopt;
}

}  // namespace qx2
