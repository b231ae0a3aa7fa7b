/*
 * Turns chained calls into steps for the script player, and gives tests a small article in machine
 * memory and a way to read the text screen back. The input methods only queue their steps, which
 * are played later as the program under test asks for input, so a script has to be written before
 * the reader is started. The article helpers work from the copy of the text that setText keeps, so
 * setText must come first. Screen reads go straight to colour text memory at 0xB8000, 80 cells a
 * row, with a character byte and then an attribute byte for each cell.
 */
#include "reader_harness.h"

#include <cstring>

#include "console/screen_state.h"
#include "platform/platform.h"
#include "reader/reader.h"

namespace qx2::test {
ScriptedHost& ScriptedHost::line(const std::string& command) {
    player.play(command);
    return *this;
}

ScriptedHost& ScriptedHost::key(std::uint8_t scanCode, std::uint8_t ascii) {
    // The codes are captured by copy because the step runs long after this call has returned.
    player.give([=](Machine& m) { m.pressKey(scanCode, ascii); });
    return *this;
}

ScriptedHost& ScriptedHost::text(std::string_view characters) {
    for (char c : characters) key(0, static_cast<std::uint8_t>(c));
    return *this;
}

ScriptedHost& ScriptedHost::wait(unsigned milliseconds) {
    return line("wait " + std::to_string(milliseconds) + "ms");
}

ScriptedHost& ScriptedHost::mouseTo(int column, int row) {
    return line("cell " + std::to_string(column) + " " + std::to_string(row));
}

ScriptedHost& ScriptedHost::buttons(std::uint8_t held) {
    static constexpr struct {
        std::uint8_t bit;
        const char* name;
    } kButtons[] = {{1, "left"}, {2, "right"}, {4, "middle"}};
    for (const auto& b : kButtons) {
        // Only buttons whose state changes produce a step. Going from held 1 to held 2 queues
        // "release left" and then "press right"; repeating the same value queues nothing.
        if ((held & b.bit) != (held_ & b.bit)) line(std::string(held & b.bit ? "press " : "release ") + b.name);
    }
    // This is the state at the end of the script written so far, not the state of the mouse at
    // this moment.
    held_ = held;
    return *this;
}

ScriptedHost& ScriptedHost::then(std::function<void(Machine&)> action) {
    player.then(std::move(action));
    return *this;
}

ScriptedHost& ScriptedHost::untilShown(int row, int column, std::string text) {
    auto shown = [=](const Machine& m) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Row 1, column 3 is cell 83, so its character lies at 0xB8000 + 166. Text running
            // past column 79 is looked for at the start of the next row.
            const auto cell = 0xB8000u + static_cast<unsigned>(row * 80 + column + static_cast<int>(i)) * 2;
            if (m.readByte(cell) != static_cast<std::uint8_t>(text[i])) return false;
        }
        return true;
    };
    player.until(shown, "\"" + text + "\" on the screen");
    return *this;
}

ReaderTest::ReaderTest() {
    detectDisplay();
}

void ReaderTest::setText(std::string_view text) {
    placedText = std::string(text);
    platform::copyToMemory(FarPtr{0, kTextSegment}, text.data(), text.size());
    // The size is rounded up to whole 16-byte units so that heap blocks cannot overwrite the text:
    // 17 bytes take two units, and the heap starts at segment 0x3002.
    platform::setHeapStart(static_cast<std::uint16_t>(kTextSegment + (text.size() + 15) / 16));
    article = ArticleRecord{};
    article.text = FarPtr{0, kTextSegment};
    article.windowTop = 3;
    article.windowLeft = 1;
    article.windowRows = 19;
    article.windowColumns = 76;
    article.textAttribute = 0x09;
    // The text needs at least one byte, since an empty one would wrap this to 0xFFFF.
    article.lastIndex = static_cast<std::uint16_t>(text.size() - 1);
    std::uint16_t lines = 1;
    for (char c : text) lines = static_cast<std::uint16_t>(lines + (c == '\n'));
    article.lineCount = lines;
    article.topOffset = 0;
    article.topLine = 1;
    article.counterRow = 1;
    article.counterColumn = 73;
    article.counterAttribute = 0x0B;
    article.trackTop = 4;
    article.trackColumn = 78;
    // The thumb has positions 0 to 16, so the track covers 17 rows, 4 to 20, between the arrows in
    // rows 3 and 21.
    article.trackLength = 16;
    article.barAttribute = 0xCF;
    article.downArrowRow = 21;
    article.downArrowColumn = 78;
    article.upArrowRow = 3;
    article.upArrowColumn = 78;
    std::strcpy(article.title, "Test Article");
    std::strcpy(article.author, "A. Writer");
    // The text is placed in plain form; with the flag set, openArticle would scramble it.
    article.scrambled = 0;
    currentArticle = &article;
}

std::string ReaderTest::numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) text += '\n';
        text += "line " + std::to_string(i);
    }
    return text;
}

std::size_t ReaderTest::lineOffset(int line) const {
    std::size_t offset = 0;
    for (int i = 1; i < line; ++i) offset = placedText.find('\n', offset) + 1;
    return offset;
}

void ReaderTest::viewLine(int line) {
    // Offset and line number describe the same place and have to change together. Nothing is
    // redrawn here.
    article.topOffset = static_cast<std::uint16_t>(lineOffset(line));
    article.topLine = static_cast<std::uint16_t>(line);
}

std::uint8_t ReaderTest::charAt(int row, int column) const {
    return machine.readByte(0xB8000u + static_cast<unsigned>(row * 80 + column) * 2);
}

std::uint8_t ReaderTest::attributeAt(int row, int column) const {
    return machine.readByte(0xB8000u + static_cast<unsigned>(row * 80 + column) * 2 + 1);
}

std::string ReaderTest::rowText(int row, int column, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(charAt(row, column + i));
    return s;
}

std::pair<int, int> ReaderTest::cursor() const {
    // The BIOS keeps the row in the high byte and the column in the low one, so 0x0A20 reads as
    // (10, 32).
    const std::uint16_t position = machine.bdaWord(bda::cursorPosition(0));
    return {position >> 8, position & 0xFF};
}

}  // namespace qx2::test
