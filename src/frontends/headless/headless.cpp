#include "frontends/headless/headless.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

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

// The script's text: from a file, or standard input for "-". Sets `error` when it cannot be
// read (a directory is refused rather than read as an empty script).
std::optional<std::string> readScript(const std::string& name, std::string& error) {
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "it is a directory";
    } else {
        text.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = std::strerror(errno);
                text.reset();
                break;
            }
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (!standardInput) ::close(fd);
    return text;
}

// Writes at `path` the frame already written at `previous` (whose content is `bytes`): a hard
// link to it when `previous` is a plain file, nothing is at `path` yet and the file system has
// links; else the bytes, as any output (an old file keeps its mode, a link is written through).
std::error_code repeatFrame(const std::string& previous, const std::string& path,
                            const std::string& bytes) {
    struct stat info {};
    if (::lstat(previous.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::lstat(path.c_str(), &info) != 0 && errno == ENOENT &&
        ::link(previous.c_str(), path.c_str()) == 0) {
        return {};
    }
    return writeOutputFile(path, bytes);
}

std::string scriptName(const std::string& option) { return option == "-" ? "<stdin>" : option; }

// Plays the script into the machine at the program's input polls, on the virtual clock.
class ScriptHost final : public Host {
public:
    ScriptHost(std::vector<ScriptCommand> commands, std::string name)
        : commands_(std::move(commands)), name_(std::move(name)) {}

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
                std::fprintf(stderr, "qx2: %s%sthe script ended while the program was still running\n",
                             name_.c_str(), name_.empty() ? "" : ": ");
                throw HostStop{3};
            }
            const ScriptCommand& command = commands_[next_];
            if (command.kind == ScriptCommand::Kind::type) {
                // One keystroke per poll, read off the text as it goes.
                std::string_view rest = std::string_view(command.text).substr(typed_);
                if (const auto stroke = nextTypedKey(rest)) {
                    typed_ = command.text.size() - rest.size();
                    machine.pressKey(stroke->scanCode, stroke->ascii);
                    return;
                }
                typed_ = 0;
                ++next_;
                continue;
            }
            ++next_;
            if (run(machine, command)) return;  // an input: let the program take it
        }
    }

    void deadlineReached(Machine& machine) override {
        if (releaseAt_ && machine.now() >= *releaseAt_) releaseClick(machine);
        while (recording_ && nextFrameTime_ <= machine.now()) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", frameIndex_++);
            recordFrame(machine, recordPrefix_ + name);
            nextFrameTime_ += recordInterval_;
        }
        scheduleDeadline(machine);
    }

private:
    // Returns true when the command was an input for the program.
    bool run(Machine& machine, const ScriptCommand& command) {
        using Kind = ScriptCommand::Kind;
        switch (command.kind) {
            case Kind::type:
                return false;  // typed by inputIdle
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
                save(command.line, command.path, writeText(command.path, textScreenDump(machine)));
                return false;
            case Kind::dac:
                save(command.line, command.path, writeText(command.path, dacDump(machine)));
                return false;
            case Kind::shot:
                shoot(machine, command.path, command.line);
                return false;
            case Kind::record:
                recording_ = true;
                recordPrefix_ = command.path;
                recordInterval_ = command.duration;
                recordLine_ = command.line;
                frameIndex_ = 0;
                lastFrame_.pixels.clear();
                lastFrameBytes_.clear();
                lastFramePath_.clear();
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
        save(line, path, writePng(path, picture));
    }

    // A film's frame: made for speed, and a frame like the one before is that one's file again.
    void recordFrame(Machine& machine, const std::string& path) {
        const DisplayFrame& frame = machine.display();
        bool same = !lastFrameBytes_.empty() && machine.displayDecodes() == lastFrameDecodes_;
        if (!same && !lastFrameBytes_.empty()) {
            scanOut(frame, frame_);
            same = frame_.width == lastFrame_.width && frame_.height == lastFrame_.height &&
                   frame_.pixels == lastFrame_.pixels;
        } else if (!same) {
            scanOut(frame, frame_);
        }
        lastFrameDecodes_ = machine.displayDecodes();
        std::error_code result;
        if (same) {
            result = repeatFrame(lastFramePath_, path, lastFrameBytes_);
        } else {
            lastFrameBytes_ = encodeFramePng(frame_);
            std::swap(lastFrame_, frame_);
            result = lastFrameBytes_.empty() ? std::make_error_code(std::errc::not_enough_memory)
                                             : writeOutputFile(path, lastFrameBytes_);
        }
        lastFramePath_ = path;
        save(recordLine_, path, result);
    }

    void save(int line, const std::string& path, std::error_code result) const {
        if (result) {
            std::fprintf(stderr, "qx2: %s:%d: cannot write %s: %s\n", name_.c_str(), line,
                         quoteForMessage(path).c_str(), result.message().c_str());
            throw HostStop{2};
        }
    }

    std::vector<ScriptCommand> commands_;
    std::string name_;
    std::size_t next_ = 0;
    std::size_t typed_ = 0;  // bytes of the current type command's text already typed
    InputWaitTest waits_;
    std::optional<Nanoseconds> releaseAt_;  // a click's release still to come
    bool waiting_ = false;
    Nanoseconds waitEnd_ = 0;
    std::uint8_t buttons_ = 0;
    bool recording_ = false;
    std::string recordPrefix_;
    Nanoseconds recordInterval_ = 0;
    Picture frame_, lastFrame_;  // the film's frame being made and the last one written
    std::string lastFrameBytes_, lastFramePath_;
    std::uint64_t lastFrameDecodes_ = 0;
    int recordLine_ = 0;
    Nanoseconds nextFrameTime_ = 0;
    int frameIndex_ = 0;
};

}  // namespace

int runHeadless(const HostOptions& options) {
    std::vector<ScriptCommand> commands;
    const std::string name = scriptName(options.script);
    if (!options.script.empty()) {
        std::string error;
        const auto text = readScript(options.script, error);
        if (!text) {
            std::fprintf(stderr, "qx2: cannot read the script %s: %s\n", name.c_str(), error.c_str());
            return 2;
        }
        std::vector<ScriptError> errors;
        commands = parseScript(*text, errors);
        if (!errors.empty()) {
            // A file that is no script at all would give a line for each of its lines.
            constexpr std::size_t kShownErrors = 20;
            for (std::size_t i = 0; i < std::min(errors.size(), kShownErrors); ++i) {
                std::fprintf(stderr, "qx2: %s:%d: %s\n", name.c_str(), errors[i].line,
                             errors[i].message.c_str());
            }
            if (errors.size() > kShownErrors) {
                std::fprintf(stderr, "qx2: %s: %zu more errors\n", name.c_str(), errors.size() - kShownErrors);
            }
            return 2;
        }
    }
    auto machine = makeMachine(options, std::make_unique<VirtualClock>());
    ScriptHost host(std::move(commands), name);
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
