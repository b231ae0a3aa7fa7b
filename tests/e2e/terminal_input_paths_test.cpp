// Whole runs of the program fed the way the terminal front end feeds it: bytes as a terminal
// sends them, each step's bytes in one read (a click's press and release together, keys typed
// ahead), through the input parser and the paced hand-over into the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frontends/common/run_program.h"
#include "frontends/headless/dumps.h"
#include "frontends/terminal/input_parser.h"
#include "frontends/terminal/program_input.h"
#include "frontends/terminal/screen_model.h"
#include "run_to_end.h"
#include "screen_description.h"

namespace qx2 {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

constexpr int kEscapeTimeoutMs = 50;
constexpr Nanoseconds kMs = 1'000'000;

struct Step {
    enum class Kind { bytes, wait, look } kind;
    std::string text;  // bytes: what one read brings; look: the name of the screen
    Nanoseconds duration = 0;
};

Step bytes(std::string text) { return {Step::Kind::bytes, std::move(text)}; }
Step wait(Nanoseconds ms) { return {Step::Kind::wait, "", ms * kMs}; }
Step look(std::string name) { return {Step::Kind::look, std::move(name)}; }

// An SGR mouse report of the left button pressed and released on a text cell, in one read.
Step clickCell(int column, int row) {
    const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
    return bytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}
Step clickBar(int entry) { return clickCell(kBar[entry].column + 2, 1); }
Step clickItem(int menu, int j) {
    const PullDownPlace& p = kPullDowns[menu];
    return clickCell(p.column + 4, p.row + j);
}
const Step kAltE = bytes("\x1b" "e");
const Step kEsc = bytes("\x1b");  // alone: the Esc key once the escape wait is over

// Plays the steps as the terminal host takes input: parsed, mapped onto the screen the
// program shows, queued, and handed over as the program waits; the next step comes when the
// program waits with nothing left on its way.
class TerminalScriptHost final : public Host {
public:
    explicit TerminalScriptHost(std::vector<Step> steps) : steps_(std::move(steps)) {}

    void inputIdle(Machine& machine, bool quiet) override {
        parse(machine, "");
        if (input_.poll(machine, quiet)) return;
        // The program waits as the headless front end tells it (quiet, or the third poll of
        // an animation), and has taken all it was given.
        if (!input_.programWaited() || !input_.empty() || machine.mouseInputPending()) return;
        if (parser_.deadline() || machine.now() < waitEnd_) {
            if (quiet) machine.idleUntil(parser_.deadline() ? machine.now() + kMs : waitEnd_);
            return;
        }
        while (next_ < steps_.size()) {
            const Step& step = steps_[next_++];
            switch (step.kind) {
                case Step::Kind::bytes:
                    parse(machine, step.text);
                    input_.poll(machine, true);
                    return;
                case Step::Kind::wait:
                    waitEnd_ = machine.now() + step.duration;
                    return;
                case Step::Kind::look:
                    screens.emplace(step.text, Screen(textScreenDump(machine)));
                    break;
            }
        }
        throw HostStop{3};
    }

    void deadlineReached(Machine& machine) override { input_.handOverdue(machine); }

    std::map<std::string, Screen> screens;

private:
    void parse(Machine& machine, const std::string& text) {
        const std::uint64_t nowMs = machine.now() / kMs;
        if (!text.empty()) parser_.feed(text, nowMs);
        parser_.expire(nowMs);
        const std::vector<terminal::InputEvent> events = parser_.take();
        if (events.empty()) return;
        terminal::ScreenModel shown;
        terminal::buildScreen(machine.display(), 80, 25, shown);
        input_.startRead();
        for (const terminal::InputEvent& event : events) {
            using Type = terminal::InputEvent::Type;
            if (event.type == Type::key) input_.key(event.key, machine.now());
            if (event.type == Type::ctrlBreak) input_.ctrlBreak(machine);
            if (event.type == Type::mouse) {
                const Machine::MouseRange range = machine.mouseRange();
                input_.mouse(terminal::pointerToDriver(shown, event.x, event.y, 0, 0,
                                                       range.maxX + 1, range.maxY + 1),
                             event.buttons, event.shift, machine, machine.now());
            }
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Nanoseconds waitEnd_ = 0;
    terminal::InputParser parser_{kEscapeTimeoutMs};
    terminal::ProgramInput input_;
};

using Check = std::function<void(const std::map<std::string, Screen>&)>;

const Screen* find(const std::map<std::string, Screen>& screens, const std::string& name) {
    const auto it = screens.find(name);
    if (it == screens.end() || !it->second.complete()) {
        ADD_FAILURE() << "no screen " << name;
        return nullptr;
    }
    return &it->second;
}

Check shows(std::string name, std::string expected) {
    return [=](const std::map<std::string, Screen>& screens) {
        if (const Screen* s = find(screens, name)) {
            EXPECT_EQ(describe(*s), expected) << "in " << name;
        }
    };
}

// The animated prompt's row kept its colours from one look to the other: its band stopped.
Check bandStopped(std::string first, std::string second) {
    return [=](const std::map<std::string, Screen>& screens) {
        const Screen* a = find(screens, first);
        const Screen* b = find(screens, second);
        if (a && b) {
            EXPECT_EQ(a->attributeRow(9), b->attributeRow(9)) << first << ", " << second;
        }
    };
}

struct Case {
    std::string name;
    bool needsPictures;
    std::vector<Step> steps;
    std::vector<Check> checks;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
    std::vector<Case> all;
    for (int entry = 0; entry < 5; ++entry) {
        all.push_back({std::string("Bar") + (entry == 4 ? "VgaArt" : kBar[entry].name), false,
                       {wait(3000), clickBar(entry), look("open"), kAltE},
                       {shows("open", std::string("menu ") + kBar[entry].name + " item 0")}});
    }
    all.push_back({"BarExit", false, {wait(3000), clickBar(5)}, {}});

    {
        Case after{"BarAfterOtherEntries", false, {wait(3000)}, {}};
        int n = 0;
        for (int entry : {1, 3, 0, 4, 2, 1}) {
            const std::string name = "open" + std::to_string(n++);
            after.steps.insert(after.steps.end(), {clickBar(entry), look(name), kEsc});
            after.checks.push_back(
                shows(name, std::string("menu ") + kBar[entry].name + " item 0"));
        }
        after.steps.push_back(clickBar(5));
        all.push_back(after);
    }

    struct ItemClick {
        const char* name;
        int menu, item;
        const char* opens;
    };
    constexpr ItemClick kItems[] = {
        {"InfoAfterTheSeparator", 0, 5, "reader The Last Page line 1"},
        {"ArticlesThird", 1, 2, "reader Music in 64 Kilobytes line 1"},
        {"InterviewsSecond", 2, 1, "reader Glasswing Talks Music line 1"},
        {"VirusesLast", 3, 9, "reader Night Ferry (a hoax) line 1"},
        {"VgaArtFirst", 4, 0, "picture"},
    };
    for (const ItemClick& c : kItems) {
        all.push_back({std::string("Item") + c.name, c.menu == 4,
                       {wait(3000), clickBar(c.menu), clickItem(c.menu, c.item), wait(2000),
                        look("opened"), kEsc, wait(3000), look("back"), kAltE},
                       {shows("opened", c.opens),
                        shows("back", std::string("menu ") + kBar[c.menu].name + " item " +
                                          std::to_string(c.item))}});
    }

    all.push_back({"PrinterPromptAndPicture", true,
                   {wait(3000), clickBar(1), clickItem(1, 0), wait(1000), bytes("\x1bOQ"),
                    wait(300), clickCell(40, 16), wait(500), look("stopped1"), wait(500),
                    look("stopped2"), kEsc, wait(300), kEsc, wait(3000), clickBar(4),
                    clickItem(4, 1), wait(2000), look("picture"), clickCell(10, 10), wait(3000),
                    look("after"), kAltE},
                   {shows("stopped1", "reader Palette, Retrace & You line 1 printer prompt"),
                    bandStopped("stopped1", "stopped2"), shows("picture", "picture"),
                    shows("after", "menu VGA Art item 1")}});

    // Typed ahead in one read: the pull-down's keyboard flush does not eat what follows.
    all.push_back({"BurstOpensTheThirdArticle", false,
                   {wait(3000), bytes("\x1b" "a\x1b[B\x1b[B\r"), wait(2000), look("reader"), kEsc,
                    wait(3000), look("back"), kAltE},
                   {shows("reader", "reader Music in 64 Kilobytes line 1"),
                    shows("back", "menu Articles item 2")}});
    return all;
}

class TerminalInputPaths : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalInputPaths, Run) {
    const Case& c = GetParam();
    const fs::path dir = fs::temp_directory_path() /
                         ("qx2-terminal-paths-" + std::to_string(getpid()) + "-" + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (c.needsPictures) {
        if (!fs::exists(QX2_E2E_PICTURES)) GTEST_SKIP() << "no picture file " QX2_E2E_PICTURES;
        fs::create_symlink(QX2_E2E_PICTURES, dir / "vga.dat");
    }
    HostOptions options;
    options.dataDirectories = {dir.string()};
    auto machine = makeMachine(options, std::make_unique<VirtualClock>());
    TerminalScriptHost host(c.steps);
    const int status = runToEnd(*machine, host);
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << "every case ends by leaving the program; 3 means it got stuck";
    for (const Check& check : c.checks) check(host.screens);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Paths, TerminalInputPaths, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace qx2
