#include "reader_harness.h"

#include <cstring>

#include "console/screen_state.h"
#include "platform/platform.h"
#include "reader/reader.h"
#include "shell/program.h"

namespace qx2::test {
namespace {
constexpr Nanoseconds kMillisecond = 1'000'000;
constexpr unsigned kIdleLimitAfterScript = 20'000;
}  // namespace

ScriptedHost& ScriptedHost::key(std::uint8_t scanCode, std::uint8_t ascii) {
    steps_.push_back([=](Machine& m) { m.pressKey(scanCode, ascii); });
    isKey_.push_back(true);
    waits_.push_back(0);
    return *this;
}

ScriptedHost& ScriptedHost::text(std::string_view characters) {
    for (char c : characters) key(0, static_cast<std::uint8_t>(c));
    return *this;
}

ScriptedHost& ScriptedHost::wait(unsigned milliseconds) {
    steps_.push_back([](Machine&) {});
    isKey_.push_back(false);
    waits_.push_back(milliseconds);
    return *this;
}

ScriptedHost& ScriptedHost::mouseTo(int column, int row) {
    steps_.push_back([=](Machine& m) {
        const int height = m.bdaByte(0x85) != 0 ? m.bdaByte(0x85) : 8;
        m.moveMouse(column * 8, row * height);
    });
    isKey_.push_back(false);
    waits_.push_back(0);
    return *this;
}

ScriptedHost& ScriptedHost::buttons(std::uint8_t held) {
    steps_.push_back([=](Machine& m) { m.setMouseButtons(held); });
    isKey_.push_back(false);
    waits_.push_back(0);
    return *this;
}

ScriptedHost& ScriptedHost::then(std::function<void(Machine&)> action) {
    steps_.push_back(std::move(action));
    isKey_.push_back(false);
    waits_.push_back(0);
    return *this;
}

void ScriptedHost::advance(Machine& machine) {
    while (next_ < steps_.size() && machine.now() >= waitUntil_) {
        const bool isKey = isKey_[next_];
        if (isKey && !machine.keyboardBufferEmpty()) return;
        const std::size_t step = next_++;
        steps_[step](machine);
        if (waits_[step] != 0) {
            waitUntil_ = machine.now() + waits_[step] * kMillisecond;
            machine.setHostDeadline(waitUntil_);
            return;
        }
        if (isKey) return;  // one keystroke at a time, each read before the next
    }
}

void ScriptedHost::inputIdle(Machine& machine, bool quiet) {
    if (observer) observer(machine);
    if (next_ == steps_.size()) {
        if (++idleAfterEnd_ > kIdleLimitAfterScript) throw ScriptExhausted{};
        return;
    }
    advance(machine);
    if (quiet && machine.now() < waitUntil_) machine.idleUntil(waitUntil_);
}

void ScriptedHost::deadlineReached(Machine& machine) { advance(machine); }

ReaderTest::ReaderTest() : machine(Personality{}, std::make_unique<VirtualClock>()) {
    Machine::setCurrent(&machine);
    resetProgramState();
    detectDisplay();
    machine.setHost(&host);
}

ReaderTest::~ReaderTest() {
    machine.setHost(nullptr);
    Machine::setCurrent(nullptr);
}

void ReaderTest::setText(std::string_view text) {
    placedText = std::string(text);
    platform::copyToMemory(FarPtr{0, kTextSegment}, text.data(), text.size());
    article = ArticleRecord{};
    article.text = FarPtr{0, kTextSegment};
    article.windowTop = 3;
    article.windowLeft = 1;
    article.windowRows = 19;
    article.windowColumns = 76;
    article.textAttribute = 0x09;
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
    article.trackLength = 16;
    article.barAttribute = 0xCF;
    article.downArrowRow = 21;
    article.downArrowColumn = 78;
    article.upArrowRow = 3;
    article.upArrowColumn = 78;
    std::strcpy(article.title, "Test Article");
    std::strcpy(article.author, "A. Writer");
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
    const std::uint16_t position = machine.bdaWord(0x50);
    return {position >> 8, position & 0xFF};
}

}  // namespace qx2::test
