// The content compiler's manifest parser, with the validator and the emitter behind it. The
// input is a bundle of files split at form feeds: the manifest first, then files named by their
// first line. A named file the bundle lacks reads as a plain article (".txt") or a blank screen
// (".bin"); anything else cannot be read. A sound issue is compiled and its source emitted.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "emitter.h"
#include "fuzz_support.h"
#include "layout.h"
#include "parser.h"
#include "validator.h"

namespace {

constexpr std::string_view kManifest = "issue.txt";
constexpr std::string_view kPlainArticle =
    "Title: An article\nWriter: Someone\nItem: \" An article\"\nHot: 1\n"
    "Description: \"What it is about\"\n---\nA line of text.\n";

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string, std::less<>> files;
    const std::size_t manifestEnd = text.find('\f');
    files[std::string(kManifest)] = std::string(text.substr(0, manifestEnd));
    text = manifestEnd == std::string_view::npos ? std::string_view{} : text.substr(manifestEnd + 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\f');
        const std::string_view part = text.substr(0, end);
        const std::size_t newline = part.find('\n');
        if (newline != std::string_view::npos) {
            files.emplace(std::string(part.substr(0, newline)), std::string(part.substr(newline + 1)));
        }
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    const qx2::contentc::FileReader read = [&](const std::string& path) -> std::optional<std::string> {
        if (const auto found = files.find(path); found != files.end()) return found->second;
        if (endsWith(path, ".txt")) return std::string(kPlainArticle);
        if (endsWith(path, ".bin")) {
            std::string screen;
            for (std::size_t i = 0; i < qx2::contentc::kScreenBytes / 2; ++i) screen += " \x07";
            return screen;
        }
        return std::nullopt;
    };
    try {
        const qx2::contentc::Issue issue = qx2::contentc::loadIssue(std::string(kManifest), read);
        if (qx2::contentc::validate(issue).empty()) {
            const std::string source = qx2::contentc::emitCpp(qx2::contentc::compile(issue), "issue.txt");
            if (source.empty()) qx2::fuzz::fail("a sound issue emitted nothing");
        }
    } catch (const qx2::contentc::SourceError& error) {
        if (error.where().file.empty()) qx2::fuzz::fail("an error without its file");
    }
    return 0;
}
