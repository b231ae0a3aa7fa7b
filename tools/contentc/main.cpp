// qx2-contentc: compiles the issue's sources (content/) into content_data.cpp.
//
//   qx2-contentc --manifest content/issue.txt --out build/src/content/content_data.cpp
//
// A bad source is reported as FILE:LINE: what is wrong, and nothing is written.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "common/output_file.h"
#include "emitter.h"
#include "parser.h"
#include "validator.h"

namespace {

// Printed to standard output when help is asked for, and to standard error when the arguments are
// wrong.
constexpr const char* kUsage = "usage: qx2-contentc --manifest FILE --out FILE.cpp\n";

}  // namespace

// Exits with 0 after a successful write or a help request, 1 when a source is bad or the output
// cannot be written, and 2 when the command line is wrong.
int main(int argc, char** argv) {
    std::string manifest;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given as the last argument has no value to take, so it falls through to the
        // unexpected argument branch. A repeated option keeps its last value.
        if ((arg == "--manifest" || arg == "--out") && i + 1 < argc) {
            (arg == "--manifest" ? manifest : output) = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "qx2-contentc: unexpected argument " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (manifest.empty() || output.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    using namespace qx2::contentc;
    try {
        const auto issue = loadIssue(manifest, diskReader());
        // Must run before compile(), which requires a validated issue. Validation reports its
        // whole list of problems at once, whereas a SourceError from parsing stops at the first.
        const auto problems = validate(issue);
        if (!problems.empty()) {
            for (const auto& problem : problems) std::cerr << problem.what() << "\n";
            return 1;
        }
        // Only the last path component reaches the opening comment: content/issue.txt becomes
        // issue.txt.
        const auto origin = std::filesystem::path(manifest).filename().string();
        if (const auto e = qx2::writeOutputFile(output, emitCpp(compile(issue), origin))) {
            std::cerr << "qx2-contentc: cannot write " << output << ": " << e.message() << "\n";
            return 1;
        }
    } catch (const SourceError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
