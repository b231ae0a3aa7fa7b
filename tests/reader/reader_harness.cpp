#include "reader_harness.h"

#include <cstring>

#include "console/screen_state.h"
#include "platform/platform.h"
#include "reader/reader.h"
#include "program/program.h"

namespace qx2::test {
namespace {
constexpr Nanoseconds kMillisecond = 1'000'000;
constexpr unsigned kIdleLimit = 20'000;
}  // namespace

ScriptedHost& ScriptedHost::add(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedHost& ScriptedHost::key(std::uint8_t scanCode, std::uint8_t ascii) {
    return add({[=](Machine& m) { m.pressKey(scanCode, ascii); },
                [](Machine& m) { return m.keyboardBufferEmpty(); }, true, 0,
                "key " + std::to_string(scanCode) + "/" + std::to_string(ascii)});
}

ScriptedHost& ScriptedHost::text(std::string_view characters) {
    for (char c : characters) key(0, static_cast<std::uint8_t>(c));
    return *this;
}

ScriptedHost& ScriptedHost::wait(unsigned milliseconds) {
    return add({[](Machine&) {}, {}, false, milliseconds, "wait"});
}

ScriptedHost& ScriptedHost::mouseTo(int column, int row) {
    return add({[=](Machine& m) {
                    const int height = m.bdaByte(0x85) != 0 ? m.bdaByte(0x85) : 8;
                    m.moveMouse(column * 8, row * height);
                },
                {}, false, 0, "mouse move"});
}

ScriptedHost& ScriptedHost::buttons(std::uint8_t held) {
    return add({[=](Machine& m) { m.setMouseButtons(held); }, {}, false, 0, "buttons"});
}

ScriptedHost& ScriptedHost::then(std::function<void(Machine&)> action) {
    return add({std::move(action), {}, false, 0, "action"});
}

ScriptedHost& ScriptedHost::untilShown(int row, int column, std::string text) {
    auto shown = [=](Machine& m) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto cell = 0xB8000u + static_cast<unsigned>(row * 80 + column + static_cast<int>(i)) * 2;
            if (m.readByte(cell) != static_cast<std::uint8_t>(text[i])) return false;
        }
        return true;
    };
    return add({[](Machine&) {}, shown, false, 0, "until \"" + text + "\" is shown"});
}

void ScriptedHost::advance(Machine& machine) {
    while (next_ < steps_.size() && machine.now() >= waitUntil_) {
        const Step& step = steps_[next_];
        if (step.ready && !step.ready(machine)) return;
        ++next_;
        idleWithoutProgress_ = 0;
        step.action(machine);
        if (step.waitMs != 0) {
            waitUntil_ = machine.now() + step.waitMs * kMillisecond;
            machine.setHostDeadline(waitUntil_);
            return;
        }
        if (step.isKey) return;  // one keystroke at a time, each read before the next
    }
}

void ScriptedHost::inputIdle(Machine& machine, bool quiet) {
    if (observer) observer(machine);
    advance(machine);
    if (machine.now() < waitUntil_) {
        // A program blocked on a key read polls without spending time: let the pause pass at
        // once. A program that works or polls at a cost lives through the pause as it goes.
        if (quiet && machine.now() == lastIdleTime_) machine.idleUntil(waitUntil_);
        lastIdleTime_ = machine.now();
        return;
    }
    lastIdleTime_ = machine.now();
    if (++idleWithoutProgress_ > kIdleLimit) {
        throw ScriptStuck(next_ == steps_.size() ? "the script ran out"
                                                 : "stuck at step " + steps_[next_].what);
    }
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
    platform::setHeapStart(static_cast<std::uint16_t>(kTextSegment + (text.size() + 15) / 16));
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
