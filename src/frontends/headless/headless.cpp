#include "frontends/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/output_file.h"
#include "frontends/common/paced_input.h"
#include "frontends/common/run_program.h"
#include "frontends/headless/dumps.h"
#include "frontends/headless/png_writer.h"
#include "frontends/headless/script.h"
#include "platform/bios_data.h"

namespace qx2 {
namespace {

// A text dump; "-" is standard output.
std::error_code writeText(const std::string& path, const std::string& text) {
    return writeOutputFile(path, text, {.dashIsStandardOutput = true});
}

// Plays the script into the machine at the program's input polls, on the virtual clock.
class ScriptHost final : public Host {
public:
    explicit ScriptHost(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}

    void inputIdle(Machine& machine, bool quiet) override {
        // The program waits for input when it polls with nothing else going on; a poll right
        // after drawing (emptying the keyboard before a menu, say) is not yet waiting. A loop
        // that keeps working between its polls (an animation) counts as waiting from its third
        // poll on.
        if (!waits_.poll(machine, quiet)) return;
        // Input given is taken when the driver delivers it; a release the mouse driver holds
        // back for its press is not yet.
        if (machine.mouseInputPending()) return;
        if (releaseAt_) {
            releaseClick(machine);
            return;
        }
        for (;;) {
            if (waiting_) {
                if (machine.now() < waitEnd_) {
                    // Nothing to do but let the time pass: jump there, ticks and frames
                    // happening on the way.
                    if (quiet) machine.idleUntil(waitEnd_);
                    if (machine.now() < waitEnd_) return;
                }
                waiting_ = false;
            }
            if (next_ >= commands_.size()) {
                std::fprintf(stderr, "qx2: the script ended while the program was still running\n");
                throw HostStop{3};
            }
            const ScriptCommand& command = commands_[next_++];
            if (run(machine, command)) return;  // an input: let the program take it
        }
    }

    void deadlineReached(Machine& machine) override {
        if (releaseAt_ && machine.now() >= *releaseAt_) releaseClick(machine);
        while (recording_ && nextFrameTime_ <= machine.now()) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", frameIndex_++);
            shoot(machine, recordPrefix_ + name, 0);
            nextFrameTime_ += recordInterval_;
        }
        scheduleDeadline(machine);
    }

private:
    // Returns true when the command was an input for the program.
    bool run(Machine& machine, const ScriptCommand& command) {
        using Kind = ScriptCommand::Kind;
        switch (command.kind) {
            case Kind::key:
                if (command.key.isBreak) {
                    machine.pressCtrlBreak();
                } else {
                    machine.pressKey(command.key.scanCode, command.key.ascii);
                }
                return true;
            case Kind::mouse:
                machine.moveMouse(command.x, command.y);
                return true;
            case Kind::cell: {
                const Machine::MouseRange range = machine.mouseRange();
                const int rows = machine.bdaByte(bda::kRows) ? machine.bdaByte(bda::kRows) + 1 : 25;
                const int cellWidth = std::max(1, (range.maxX - range.minX + 1) / 80);
                const int cellHeight = std::max(1, (range.maxY - range.minY + 1) / rows);
                machine.moveMouse(range.minX + command.x * cellWidth + cellWidth / 2,
                                  range.minY + command.y * cellHeight + cellHeight / 2);
                return true;
            }
            case Kind::press:
                buttons_ = static_cast<std::uint8_t>(buttons_ | command.button);
                machine.setMouseButtons(buttons_);
                return true;
            case Kind::release:
                buttons_ = static_cast<std::uint8_t>(buttons_ & ~command.button);
                machine.setMouseButtons(buttons_);
                return true;
            case Kind::click:
                // A person's click: the release follows when the program waits again, or once
                // the shortest hold has passed if it goes on working.
                machine.setMouseButtons(static_cast<std::uint8_t>(buttons_ | command.button));
                releaseAt_ = machine.now() + MouseDriver::kMinimumPressHold;
                scheduleDeadline(machine);
                return true;
            case Kind::wait:
                waiting_ = true;
                waitEnd_ = machine.now() + command.duration;
                return false;
            case Kind::screen:
                save(command, writeText(command.path, textScreenDump(machine)));
                return false;
            case Kind::dac:
                save(command, writeText(command.path, dacDump(machine)));
                return false;
            case Kind::shot:
                shoot(machine, command.path, command.line);
                return false;
            case Kind::record:
                recording_ = true;
                recordPrefix_ = command.path;
                recordInterval_ = command.duration;
                frameIndex_ = 0;
                nextFrameTime_ = machine.now();
                deadlineReached(machine);
                return false;
            case Kind::recordOff:
                recording_ = false;
                scheduleDeadline(machine);
                return false;
        }
        return false;
    }

    void releaseClick(Machine& machine) {
        releaseAt_.reset();
        machine.setMouseButtons(buttons_);
        scheduleDeadline(machine);
    }

    // The next frame of a recording or the release of a click, whichever comes first.
    void scheduleDeadline(Machine& machine) {
        Nanoseconds next = ~Nanoseconds{0};
        if (recording_) next = nextFrameTime_;
        if (releaseAt_) next = std::min(next, *releaseAt_);
        machine.setHostDeadline(next);
    }

    void shoot(Machine& machine, const std::string& path, int line) {
        const Picture picture = scanOut(machine.display());
        check(line, path, writePng(path, picture));
    }

    static void save(const ScriptCommand& command, std::error_code result) {
        check(command.line, command.path, result);
    }

    static void check(int line, const std::string& path, std::error_code result) {
        if (result) {
            std::fprintf(stderr, "qx2: script line %d: cannot write %s: %s\n", line, path.c_str(),
                         result.message().c_str());
            throw HostStop{2};
        }
    }

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    InputWaitTest waits_;
    std::optional<Nanoseconds> releaseAt_;  // a click's release still to come
    bool waiting_ = false;
    Nanoseconds waitEnd_ = 0;
    std::uint8_t buttons_ = 0;
    bool recording_ = false;
    std::string recordPrefix_;
    Nanoseconds recordInterval_ = 0;
    Nanoseconds nextFrameTime_ = 0;
    int frameIndex_ = 0;
};

}  // namespace

int runHeadless(const HostOptions& options) {
    std::vector<ScriptCommand> commands;
    if (!options.script.empty()) {
        std::ifstream file(options.script, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "qx2: cannot read the script %s\n", options.script.c_str());
            return 2;
        }
        std::stringstream text;
        text << file.rdbuf();
        std::vector<ScriptError> errors;
        commands = parseScript(text.str(), errors);
        if (!errors.empty()) {
            for (const auto& error : errors) {
                std::fprintf(stderr, "qx2: %s:%d: %s\n", options.script.c_str(), error.line,
                             error.message.c_str());
            }
            return 2;
        }
    }
    auto machine = makeMachine(options, std::make_unique<VirtualClock>());
    ScriptHost host(std::move(commands));
    int status = 0;
    try {
        status = runProgram(*machine, host, options.programArgs);
    } catch (const HostStop& stop) {
        status = stop.status;
    }
    // For benchmarks: how much program time the run covered.
    if (const char* stats = std::getenv("QX2_HEADLESS_STATS"); stats && *stats) {
        std::fprintf(stderr, "qx2 headless: %.6f s of program time\n",
                     static_cast<double>(machine->now()) / 1e9);
    }
    return status;
}

}  // namespace qx2
