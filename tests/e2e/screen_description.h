// Reading the program's text screen back from a dump (25 lines of characters in UTF-8, then 25
// lines of attributes in hex) and saying what it shows in a few words: the bar, an open
// pull-down with its highlighted item, the reader with its article and line, a picture.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace qx2::e2e {

class Screen {
public:
    explicit Screen(const std::string& dump) {
        std::istringstream in(dump);
        std::string line;
        for (int row = 0; row < 25 && std::getline(in, line); ++row) {
            std::vector<std::string> cells;
            for (std::size_t i = 0; i < line.size();) {
                std::size_t length = 1;
                while (i + length < line.size() &&
                       (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) {
                    ++length;
                }
                cells.push_back(line.substr(i, length));
                i += length;
            }
            characters_.push_back(std::move(cells));
        }
        for (int row = 0; row < 25 && std::getline(in, line); ++row) attributes_.push_back(line);
    }

    bool complete() const {
        if (characters_.size() != 25 || attributes_.size() != 25) return false;
        for (int row = 0; row < 25; ++row) {
            if (characters_[row].size() != 80 || attributes_[row].size() != 160) return false;
        }
        return true;
    }

    std::string text(int row, int column, int count) const {
        std::string out;
        for (int k = 0; k < count; ++k) out += characters_[row][column + k];
        return out;
    }

    int attribute(int row, int column) const {
        return std::stoi(attributes_[row].substr(static_cast<std::size_t>(column) * 2, 2), nullptr,
                         16);
    }

    const std::string& attributeRow(int row) const { return attributes_[row]; }

    bool everyAttributeIs(int value) const {
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                if (attribute(row, column) != value) return false;
            }
        }
        return true;
    }

private:
    std::vector<std::vector<std::string>> characters_;
    std::vector<std::string> attributes_;
};

inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// ---- What a dump shows, in a few words.

struct BarPlace {
    const char* name;
    int column;
    int width;
};
inline constexpr BarPlace kBar[] = {{"Info", 0, 6},     {"Articles", 7, 10}, {"Interviews", 18, 12},
                             {"Viruses", 31, 9}, {"VGA Art", 41, 9},  {"Exit", 74, 6}};

struct PullDownPlace {
    const char* menu;
    int row;
    int column;
    int count;
    int width;
};
inline constexpr PullDownPlace kPullDowns[] = {{"Info", 4, 1, 6, 26},
                                        {"Articles", 4, 8, 9, 27},
                                        {"Interviews", 4, 19, 3, 24},
                                        {"Viruses", 4, 32, 10, 20},
                                        {"VGA Art", 4, 42, 7, 27}};

inline constexpr int kHighlight = 0x1F;

// The reader's top line number, from "[N" before the slash in the header; -1 elsewhere.
inline int lineNumber(const Screen& s) {
    if (s.text(1, 3, 9) != "Article :") return -1;
    std::string digits;
    for (int column = 70; column <= 73; ++column) {
        const std::string c = s.text(1, column, 1);
        if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') digits += c;
    }
    return digits.empty() ? -1 : std::stoi(digits);
}

// "picture", "reader TITLE line N [printer prompt]", "menu MENU item J", "bar ENTRY" or
// "bar none". Where the pointer stands in a dump, it must not cover the cells read here.
inline std::string describe(const Screen& s) {
    // In the 256-colour mode there is no text memory: every byte of it reads as FFh.
    if (s.everyAttributeIs(0xFF)) return "picture";
    if (s.text(1, 3, 9) == "Article :") {
        std::string d = "reader " + trimmed(s.text(1, 13, 23)) + " line " +
                        std::to_string(lineNumber(s));
        if (s.text(9, 28, 25) == "Press any key to continue") d += " printer prompt";
        return d;
    }
    if (s.text(1, 42, 7) != "VGA Art" && s.text(1, 8, 8) != "Articles") return "something else";
    for (const PullDownPlace& p : kPullDowns) {
        const bool framed = s.text(p.row, p.column - 1, 1) == "▌" ||
                            s.text(p.row + p.count - 1, p.column - 1, 1) == "▌";
        if (!framed) continue;
        std::string d = std::string("menu ") + p.menu;
        for (int j = 0; j < p.count; ++j) {
            if (s.attribute(p.row + j, p.column + p.width - 1) == kHighlight) {
                d += " item " + std::to_string(j);
            }
        }
        return d;
    }
    std::string d = "bar";
    for (const BarPlace& e : kBar) {
        int lit = 0;
        for (int k = 0; k < e.width; ++k) lit += s.attribute(1, e.column + k) == kHighlight;
        if (lit >= 2) d += std::string(" ") + e.name;
    }
    return d == "bar" ? "bar none" : d;
}

}  // namespace qx2::e2e
