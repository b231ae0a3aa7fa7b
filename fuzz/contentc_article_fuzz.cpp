// The content compiler's article parser: any bytes give an article or a SourceError naming the
// file and a line of it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const qx2::contentc::MenuEntry entry = qx2::contentc::parseArticle(text, "article.txt");
        if (entry.kind != qx2::contentc::MenuEntry::Kind::Article) qx2::fuzz::fail("an article that is none");
    } catch (const qx2::contentc::SourceError& error) {
        if (error.where().file != "article.txt" || error.where().line < 1) qx2::fuzz::fail("an error without its place");
        if (std::string(error.what()).rfind("article.txt:", 0) != 0) qx2::fuzz::fail("an error not FILE:LINE:");
    }
    return 0;
}
