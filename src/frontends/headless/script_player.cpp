#include "frontends/headless/script_player.h"

#include <algorithm>
#include <cstdio>

#include "common/output_file.h"
#include "frontends/common/run_program.h"
#include "frontends/headless/dumps.h"
#include "frontends/headless/png_writer.h"
#include "platform/bios_data.h"

namespace qx2 {
namespace {

// A text dump; "-" is standard output.
std::error_code writeText(const std::string& path, const std::string& text) {
    return writeOutputFile(path, text, {.dashIsStandardOutput = true});
}

// Longer than any of the program's own waits: a step held this long waits for nothing.
constexpr Nanoseconds kLongestHold = 60'000'000'000;

bool isPointerCommand(ScriptCommand::Kind kind) {
    using Kind = ScriptCommand::Kind;
    return kind == Kind::mouse || kind == Kind::cell || kind == Kind::press ||
           kind == Kind::release || kind == Kind::click;
}

}  // namespace

void ScriptPlayer::append(std::vector<ScriptCommand> commands) {
    steps_.reserve(steps_.size() + commands.size());
    for (ScriptCommand& command : commands) steps_.push_back({std::move(command), nullptr});
}

std::vector<ScriptError> ScriptPlayer::tryToPlay(std::string_view script) {
    std::vector<ScriptError> errors;
    // Parsed straight into the steps; taken back out if the script does not parse.
    const std::size_t before = steps_.size();
    steps_.reserve(before + mostCommands(script));
    parseScript(script, errors,
                [&](ScriptCommand&& command) { steps_.push_back({std::move(command), nullptr}); });
    if (!errors.empty()) {
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(before), steps_.end());
    }
    return errors;
}

ScriptPlayer& ScriptPlayer::play(std::string_view script) {
    const std::vector<ScriptError> errors = tryToPlay(script);
    if (!errors.empty()) {
        std::string message;
        for (const ScriptError& e : errors) {
            message += "line " + std::to_string(e.line) + ": " + e.message + "\n";
        }
        throw ScriptSyntaxError(message);
    }
    return *this;
}

void ScriptPlayer::addHook(Hook hook) {
    steps_.push_back({{}, std::make_unique<Hook>(std::move(hook))});
}

ScriptPlayer& ScriptPlayer::then(std::function<void(Machine&)> look) {
    addHook({std::move(look), false, {}, "a look"});
    return *this;
}

ScriptPlayer& ScriptPlayer::give(std::function<void(Machine&)> input) {
    addHook({std::move(input), true, {}, "an input"});
    return *this;
}

ScriptPlayer& ScriptPlayer::until(std::function<bool(const Machine&)> ready, std::string what) {
    addHook({{}, false, std::move(ready), std::move(what)});
    return *this;
}

void ScriptPlayer::watch(Machine& machine, Nanoseconds interval,
                         std::function<void(Machine&)> sample) {
    watches_.push_back({interval, machine.now() + interval, std::move(sample), false});
    scheduleDeadline(machine);
}

void ScriptPlayer::inputIdle(Machine& machine, bool quiet) {
    if (onPoll) onPoll(machine);
    // The program waits for input when it polls with nothing else going on; a poll right after
    // drawing (emptying the keyboard before a menu, say) is not yet waiting. A loop that keeps
    // working between its polls (an animation) counts as waiting from its third poll on.
    if (!waits_.poll(machine, quiet)) return;
    // Input given is taken when the driver delivers it; a release the mouse driver holds back
    // for its press is not yet.
    if (machine.mouseInputPending()) return;
    if (releaseAt_) {
        releaseClick(machine);
        return;
    }
    for (;;) {
        if (waiting_) {
            if (machine.now() < waitEnd_) {
                // Nothing to do but let the time pass: jump there, ticks and frames happening
                // on the way.
                if (quiet) machine.idleUntil(waitEnd_);
                if (machine.now() < waitEnd_) return;
            }
            waiting_ = false;
        }
        if (gaveAtDeadline_) {
            // What the end of a pause gave the program is its input of this wait.
            gaveAtDeadline_ = false;
            return;
        }
        if (next_ >= steps_.size()) {
            throw ScriptEnded("the script ended while the program was still running");
        }
        const Step& step = steps_[next_];
        if (const Hook* hook = step.hook.get(); hook && hook->ready) {
            if (!hook->ready(machine)) {
                if (heldPolls_++ == 0) holdEnd_ = machine.now() + kLongestHold;
                if (machine.now() >= holdEnd_) throw ScriptEnded("still waiting for " + hook->what);
                if (quiet) machine.idleUntil(machine.nextEventTime());
                return;
            }
            heldPolls_ = 0;
            ++next_;
            continue;
        }
        if (const Hook* hook = step.hook.get(); hook && hook->look) {
            ++next_;
            const bool input = hook->lookGivesInput;
            const auto look = hook->look;  // a look may add steps, which moves this one
            look(machine);
            if (input) return;
            continue;
        }
        const ScriptCommand& command = step.command;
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
        if (run(machine, command)) {  // an input: let the program take it
            pauseAfterInput(machine);
            return;
        }
    }
}

void ScriptPlayer::pauseAfterInput(Machine& machine) {
    // A pause right after an input is timed from the input, as a hand holds a button down for
    // it, not from when the program is done with the input.
    if (next_ < steps_.size() && steps_[next_].isCommand() &&
        steps_[next_].command.kind == ScriptCommand::Kind::wait) {
        run(machine, steps_[next_++].command);
    }
}

void ScriptPlayer::deadlineReached(Machine& machine) {
    if (releaseAt_ && machine.now() >= *releaseAt_) releaseClick(machine);
    if (waiting_ && machine.now() >= waitEnd_) {
        // The pause is over while the program works: a hand that held the mouse still for it
        // moves now, whatever the program is doing (a button let go during the pause before a
        // scroll arrow repeats is let go then). Keys and the rest wait for the program.
        waiting_ = false;
        if (next_ < steps_.size() && steps_[next_].isCommand() &&
            isPointerCommand(steps_[next_].command.kind)) {
            run(machine, steps_[next_++].command);
            gaveAtDeadline_ = true;
            pauseAfterInput(machine);
        }
    }
    for (std::size_t i = 0; i < watches_.size(); ++i) {
        while (watches_[i].next <= machine.now()) {
            Watch& w = watches_[i];
            w.next = w.everyInterval ? w.next + w.interval : machine.now() + w.interval;
            w.sample(machine);
        }
    }
    scheduleDeadline(machine);
}

bool ScriptPlayer::run(Machine& machine, const ScriptCommand& command) {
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
            // A person's click: the release follows when the program waits again, or once the
            // shortest hold has passed if it goes on working.
            machine.setMouseButtons(static_cast<std::uint8_t>(buttons_ | command.button));
            releaseAt_ = machine.now() + MouseDriver::kMinimumPressHold;
            scheduleDeadline(machine);
            return true;
        case Kind::wait:
            waiting_ = true;
            waitEnd_ = machine.now() + command.duration;
            scheduleDeadline(machine);
            return false;
        case Kind::screen:
            checkFilms(true);
            save(command.line, command.path, writeText(command.path, textScreenDump(machine)));
            return false;
        case Kind::dac:
            checkFilms(true);
            save(command.line, command.path, writeText(command.path, dacDump(machine)));
            return false;
        case Kind::shot:
            checkFilms(true);
            shoot(machine, command.path, command.line);
            return false;
        case Kind::record: {
            if (recording_)
                watches_.erase(watches_.begin() + static_cast<std::ptrdiff_t>(*recording_));
            recording_ = watches_.size();
            if (!films_) films_ = std::make_unique<FilmRecorder>();
            checkFilms(true);
            films_->startFilm();
            auto frame = std::make_shared<int>(0);
            auto film = [this, frame, prefix = command.path, line = command.line](Machine& m) {
                checkFilms(false);
                char name[32];
                std::snprintf(name, sizeof name, "%04d.png", (*frame)++);
                films_->add(m, prefix + name, line);
                // A film that cannot be written at all (no such folder, say) stops the run at
                // once, before the program goes on.
                if (*frame == 1) checkFilms(true);
            };
            watches_.push_back({command.duration, machine.now(), std::move(film), true});
            deadlineReached(machine);
            return false;
        }
        case Kind::recordOff:
            if (recording_)
                watches_.erase(watches_.begin() + static_cast<std::ptrdiff_t>(*recording_));
            recording_.reset();
            scheduleDeadline(machine);
            return false;
    }
    return false;
}

void ScriptPlayer::releaseClick(Machine& machine) {
    releaseAt_.reset();
    machine.setMouseButtons(buttons_);
    scheduleDeadline(machine);
}

// The next sample of a watch or the release of a click, whichever comes first.
void ScriptPlayer::scheduleDeadline(Machine& machine) {
    Nanoseconds next = ~Nanoseconds{0};
    for (const Watch& w : watches_) next = std::min(next, w.next);
    if (releaseAt_) next = std::min(next, *releaseAt_);
    if (waiting_) next = std::min(next, waitEnd_);
    machine.setHostDeadline(next);
}

void ScriptPlayer::shoot(Machine& machine, const std::string& path, int line) {
    const Picture picture = scanOut(machine.display());
    save(line, path, writePng(path, picture));
}

void ScriptPlayer::finishFilms() { checkFilms(true); }

// Other outputs wait for the films, so that a frame that could not be written stops the run
// before anything later is written, as when each frame is written when it falls due.
void ScriptPlayer::checkFilms(bool all) {
    if (!films_) return;
    if (all) films_->wait();
    if (const auto failure = films_->failure()) save(failure->line, failure->path, failure->error);
}

void ScriptPlayer::save(int line, const std::string& path, std::error_code result) const {
    if (result) {
        std::fprintf(stderr, "qx2: %s:%d: cannot write %s: %s\n", name_.c_str(), line,
                     quoteForMessage(path).c_str(), result.message().c_str());
        throw HostStop{2};
    }
}

}  // namespace qx2
