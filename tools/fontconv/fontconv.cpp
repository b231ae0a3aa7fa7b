// Builds the adapter's ROM fonts (8x8, 8x14, 8x16, CP437 order) from the system's console fonts:
// PSF files with Unicode tables, searched in the order given; a glyph no font has at the
// requested height is scaled from the 8x16 font.
//
//   qx2-fontconv OUT.cpp --font16 F.psf.gz --font14 A.psf.gz B.psf.gz --font8 C.psf.gz ...
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"

namespace {

// The glyphs lie back to back, so glyph n begins at byte n * height. Several code points may lead
// to the same glyph.
struct Font {
    int height = 0;
    std::vector<std::uint8_t> glyphs;           // `count` glyphs of `height` bytes (8 wide)
    std::map<char32_t, std::size_t> byUnicode;  // code point -> glyph index
};

// Reads the whole file into memory in pieces of up to 64 KB. zlib passes a file that is not
// compressed through as it is, so plain PSF files work as well.
std::optional<std::vector<std::uint8_t>> readGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 65536> buffer{};
    int n;
    while ((n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    }
    gzclose(file);
    // gzread gives 0 at the end of the data and a negative number on an error, so the last `n`
    // tells the two apart. It is tested after gzclose so that the handle is released either way.
    if (n < 0) return std::nullopt;
    return data;
}

// Either header is reduced to the same values (height, glyph count, bytes per glyph, start of the
// glyphs), and the rest works from those; only the form of the Unicode table still depends on the
// version. On failure `error` holds the message and nothing is returned.
std::optional<Font> readPsf(const std::string& path, std::string& error) {
    auto data = readGzip(path);
    if (!data) {
        error = path + ": cannot read";
        return std::nullopt;
    }
    const auto& d = *data;
    Font font;
    std::size_t count = 0, glyphBytes = 0, offset = 0;
    bool table = false, psf2 = false;
    // The older format has a 4-byte header. A font of 256 glyphs with 16 lines has its glyphs in
    // bytes 4 to 4099 and its Unicode table from 4100 on.
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        font.height = d[3];
        count = (d[2] & 1) ? 512 : 256;
        table = (d[2] & 2) != 0;
        glyphBytes = static_cast<std::size_t>(font.height);
        offset = 4;
    } else if (d.size() >= 32 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
        auto u32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
                                              (d[at + 3] << 24));
        };
        offset = u32(8);
        table = (u32(12) & 1) != 0;
        count = u32(16);
        glyphBytes = u32(20);
        font.height = static_cast<int>(u32(24));
        // glyphOf() steps by `height` bytes, which suits one byte per row and so a width of 8.
        if (u32(28) != 8) {
            error = path + ": not 8 pixels wide";
            return std::nullopt;
        }
        psf2 = true;
    } else {
        error = path + ": not a PSF font";
        return std::nullopt;
    }
    // Glyphs are looked up by code point alone, so a font without the table is of no use here.
    if (!table) {
        error = path + ": has no Unicode table";
        return std::nullopt;
    }
    // Must come before the iterators below are formed, as they would otherwise point past the
    // data.
    if (d.size() < offset + count * glyphBytes) {
        error = path + ": truncated";
        return std::nullopt;
    }
    font.glyphs.assign(d.begin() + static_cast<long>(offset),
                       d.begin() + static_cast<long>(offset + count * glyphBytes));
    std::size_t at = offset + count * glyphBytes;
    // The table has one entry per glyph, in glyph order. If it ends early, the remaining glyphs
    // simply have no code point.
    for (std::size_t glyph = 0; glyph < count && at < d.size(); ++glyph) {
        bool inSequence = false;
        if (!psf2) {
            while (at + 1 < d.size()) {
                const auto u = static_cast<char32_t>(d[at] | (d[at + 1] << 8));
                at += 2;
                if (u == 0xFFFF) break;
                // What follows the marker, up to the end of the entry, are sequences of several
                // code points. Mapping their parts singly would let a plain letter lead to the
                // glyph of its accented form.
                if (u == 0xFFFE) inSequence = true;
                // emplace keeps the first glyph when a code point turns up again.
                if (!inSequence) font.byUnicode.emplace(u, glyph);
            }
        } else {
            while (at < d.size()) {
                // FFh and FEh do not occur in UTF-8, so these marks can be told from text by
                // looking at the single byte before decoding.
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    inSequence = true;
                    ++at;
                    continue;
                }
                std::string_view rest(reinterpret_cast<const char*>(&d[at]), d.size() - at);
                const std::size_t before = rest.size();
                auto ch = qx2::cp437::decodeUtf8(rest);
                if (!ch) {
                    // Skips one byte of a malformed character and tries again, so that the loop
                    // moves on and a later mark is still found.
                    ++at;
                    continue;
                }
                // decodeUtf8 shortens `rest`, and the difference is the length of the character in
                // bytes.
                at += before - rest.size();
                if (!inSequence) font.byUnicode.emplace(*ch, glyph);
            }
        }
    }
    return font;
}

std::vector<std::uint8_t> glyphOf(const Font& font, std::size_t index) {
    const auto h = static_cast<std::size_t>(font.height);
    return {font.glyphs.begin() + static_cast<long>(index * h),
            font.glyphs.begin() + static_cast<long>((index + 1) * h)};
}

// Scales a 16-line glyph to `height` lines by sampling (keeps box lines joined).
std::vector<std::uint8_t> scaleGlyph(const std::vector<std::uint8_t>& source, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(height));
    const int from = static_cast<int>(source.size());
    for (int line = 0; line < height; ++line) {
        out[static_cast<std::size_t>(line)] =
            source[static_cast<std::size_t>((line * from + from / 2) / height)];
    }
    return out;
}

}  // namespace

// Loads all fonts, builds the whole source text in memory and writes it last, so a font that
// cannot be used or a missing glyph ends the run before any output is touched. Returns 2 for a
// missing argument and 1 for the other failures it reports.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qx2-fontconv OUT.cpp --font16 F... --font14 F... --font8 F...\n");
        return 2;
    }
    std::map<int, std::vector<Font>> fonts;
    int height = 0;
    std::string error;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--font16" || arg == "--font14" || arg == "--font8") {
            // "--font" is six characters long, so the rest of the option is the height. It holds
            // for each font up to the next such option.
            height = std::stoi(arg.substr(6));
            continue;
        }
        auto font = readPsf(arg, error);
        if (!font) {
            std::fprintf(stderr, "qx2-fontconv: %s\n", error.c_str());
            return 1;
        }
        // `height` is 0 until the first option, so a 16-line font named ahead of it is refused
        // here.
        if (font->height != height) {
            std::fprintf(stderr, "qx2-fontconv: %s: %d lines high, listed for %d\n", arg.c_str(),
                         font->height, height);
            return 1;
        }
        fonts[height].push_back(std::move(*font));
    }
    // The 16-line fonts are the source for scaling and therefore required. Without fonts for 8 or
    // 14 lines the list is empty, and that whole table is scaled.
    if (fonts[16].empty()) {
        std::fprintf(stderr, "qx2-fontconv: an 8x16 font is needed\n");
        return 1;
    }
    std::string out = "// Generated by qx2-fontconv from the system's console fonts.\n"
                      "#include \"platform/rom_fonts.h\"\n\nnamespace qx2 {\n";
    for (int h : {8, 14, 16}) {
        int scaled = 0;
        std::vector<std::uint8_t> table;
        for (int code = 0; code < 256; ++code) {
            std::vector<std::uint8_t> glyph(static_cast<std::size_t>(h), 0);
            // Code 0 keeps the blank glyph and is not looked up.
            if (code != 0) {
                const char32_t ch = qx2::cp437::toUnicode(static_cast<std::uint8_t>(code));
                bool found = false;
                // Fonts are tried in command-line order, and the first that has the character
                // supplies it.
                for (const Font& font : fonts[h]) {
                    auto it = font.byUnicode.find(ch);
                    if (it != font.byUnicode.end()) {
                        glyph = glyphOf(font, it->second);
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    // For the 8x16 table this repeats the search that has just failed, so a
                    // character missing there leads to the error below.
                    for (const Font& font : fonts[16]) {
                        auto it = font.byUnicode.find(ch);
                        if (it != font.byUnicode.end()) {
                            glyph = scaleGlyph(glyphOf(font, it->second), h);
                            found = true;
                            ++scaled;
                            break;
                        }
                    }
                }
                if (!found) {
                    std::fprintf(stderr, "qx2-fontconv: no glyph for code %02Xh (U+%04X)\n", code,
                                 static_cast<unsigned>(ch));
                    return 1;
                }
            }
            // Added in code order, which puts the glyph of a code at code * h: 41h in the 8x14
            // table begins at byte 910.
            table.insert(table.end(), glyph.begin(), glyph.end());
        }
        if (scaled) std::fprintf(stderr, "qx2-fontconv: 8x%d: %d glyphs scaled from 8x16\n", h, scaled);
        out += "const std::uint8_t kRomFont8x" + std::to_string(h) + "[256 * " +
               std::to_string(h) + "] = {";
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (i % 16 == 0) out += "\n   ";
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, " 0x%02X,", table[i]);
            out += buffer;
        }
        out += "\n};\n";
    }
    out += "\n}  // namespace qx2\n";
    const std::string target = argv[1];
    // Written under another name and then renamed, so a write error found below leaves an existing
    // target as it was.
    const std::string temporary = target + ".tmp";
    {
        // The enclosing block ends the stream's life, which closes the file before the rename.
        std::ofstream file(temporary, std::ios::binary);
        file << out;
        if (!file) {
            std::fprintf(stderr, "qx2-fontconv: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "qx2-fontconv: cannot write %s\n", target.c_str());
        return 1;
    }
    return 0;
}
