#include "frontends/headless/headless.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "frontends/common/run_program.h"
#include "frontends/headless/dumps.h"
#include "frontends/headless/png_writer.h"
#include "frontends/headless/script.h"
#include "platform/bios_data.h"

namespace qx2 {
namespace {

bool writeText(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << text;
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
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
        if (!quiet && ++busyPolls_ < 3) return;
        busyPolls_ = 0;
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
        if (!recording_) return;
        while (nextFrameTime_ <= machine.now()) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", frameIndex_++);
            shoot(machine, recordPrefix_ + name, 0);
            nextFrameTime_ += recordInterval_;
        }
        machine.setHostDeadline(nextFrameTime_);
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
                machine.setMouseButtons(static_cast<std::uint8_t>(buttons_ | command.button));
                machine.setMouseButtons(buttons_);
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
                machine.setHostDeadline(~Nanoseconds{0});
                return false;
        }
        return false;
    }

    void shoot(Machine& machine, const std::string& path, int line) {
        const Picture picture = scanOut(machine.display());
        if (!writePng(path, picture)) {
            std::fprintf(stderr, "qx2: script line %d: cannot write %s\n", line, path.c_str());
            throw HostStop{2};
        }
    }

    static void save(const ScriptCommand& command, bool ok) {
        if (!ok) {
            std::fprintf(stderr, "qx2: script line %d: cannot write %s\n", command.line,
                         command.path.c_str());
            throw HostStop{2};
        }
    }

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    int busyPolls_ = 0;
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
    try {
        return runProgram(*machine, host, options.programArgs);
    } catch (const HostStop& stop) {
        return stop.status;
    }
}

}  // namespace qx2
